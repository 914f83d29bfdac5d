#include "host/document.h"

#include <cstring>

namespace orlix {

HostString TextPool::Add(const char* text) {
  if (text == nullptr) return HostString{};
  texts_.emplace_back(text);
  std::string& kept = texts_.back();
  return HostString{&kept[0], static_cast<uint32_t>(kept.size() + 1),
                    static_cast<uint32_t>(kept.size())};
}

ProjectNode* Document::Add(ProjectNode* parent, const char* name) {
  elements_.emplace_back();
  Element& element = elements_.back();
  std::memset(&element.node, 0, sizeof element.node);
  element.node.name = texts_.Add(name);
  element.node.attributes.next = &element.node.attributes;
  element.lastChild = nullptr;
  element.lastAttribute = &element.node.attributes;
  if (parent == nullptr) {
    root_ = &element.node;
    return root_;
  }
  Element* owner = reinterpret_cast<Element*>(parent);
  (owner->lastChild != nullptr ? owner->lastChild->node.nextSibling : parent->firstChild) =
      &element.node;
  owner->lastChild = &element;
  return &element.node;
}

void Document::SetAttribute(ProjectNode* node, const char* name, const char* value) {
  attributes_.emplace_back();
  AttributeRecord& attribute = attributes_.back();
  std::memset(&attribute, 0, sizeof attribute);
  attribute.name = texts_.Add(name);
  attribute.value = texts_.Add(value);
  attribute.next = &node->attributes;
  Element* owner = reinterpret_cast<Element*>(node);
  owner->lastAttribute->next = &attribute;
  owner->lastAttribute = &attribute;
}

}  // namespace orlix
