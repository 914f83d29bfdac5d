/*
 * Builds a tree of records linked by plain pointers. Texts are copied into blocks that stay where
 * they are, and elements and attributes live in deques that only grow at the end, so the links
 * hold while more is added. Each element remembers its last child and last attribute, which makes
 * appending take the same time however many there are.
 */
#include "host/document.h"

#include <cstring>

namespace orlix {

namespace {

constexpr size_t kBlock = 64 << 10;

}  // namespace

HostString TextPool::Add(const char* text) {
  if (text == nullptr) return HostString{};
  return Add(std::string_view(text));
}

HostString TextPool::Add(std::string_view text) {
  const size_t size = text.size() + 1;
  char* kept;
  // The limit is 16384 bytes with the terminator: 16383 characters still share a block, 16384 get
  // their own.
  if (size > kBlock / 4) {
    // A long text has a block of its own; the block texts go in keeps its
    // room.
    blocks_.emplace_back(new char[size]);
    kept = blocks_.back().get();
  } else {
    // What is left of the old block stays unused, always less than 16384 bytes.
    if (size > left_) {
      blocks_.emplace_back(new char[kBlock]);
      free_ = blocks_.back().get();
      left_ = kBlock;
    }
    kept = free_;
    free_ += size;
    left_ -= size;
  }
  std::memcpy(kept, text.data(), text.size());
  kept[text.size()] = '\0';
  // The first number counts the terminator and the second does not: "abc" gives 4 and 3.
  return HostString{kept, static_cast<uint32_t>(size), static_cast<uint32_t>(size - 1)};
}

ProjectNode* Document::Add(ProjectNode* parent, const char* name) {
  return AddNamed(parent, texts_.Add(name));
}

ProjectNode* Document::Add(ProjectNode* parent, std::string_view name) {
  return AddNamed(parent, texts_.Add(name));
}

ProjectNode* Document::AddNamed(ProjectNode* parent, HostString name) {
  elements_.emplace_back();
  Element& element = elements_.back();
  std::memset(&element.node, 0, sizeof element.node);
  element.node.name = name;
  // An empty ring is the head pointing to itself; with lastAttribute at the head too, the first
  // attribute is appended like any later one.
  element.node.attributes.next = &element.node.attributes;
  element.lastChild = nullptr;
  element.lastAttribute = &element.node.attributes;
  if (parent == nullptr) {
    root_ = &element.node;
    return root_;
  }
  // Valid only for a node made by a Document, where it is the first member of an Element.
  Element* owner = reinterpret_cast<Element*>(parent);
  (owner->lastChild != nullptr ? owner->lastChild->node.nextSibling : parent->firstChild) =
      &element.node;
  owner->lastChild = &element;
  return &element.node;
}

void Document::SetAttribute(ProjectNode* node, const char* name, const char* value) {
  AddAttribute(node, texts_.Add(name), texts_.Add(value));
}

void Document::SetAttribute(ProjectNode* node, std::string_view name, std::string_view value) {
  AddAttribute(node, texts_.Add(name), texts_.Add(value));
}

void Document::AddAttribute(ProjectNode* node, HostString name, HostString value) {
  attributes_.emplace_back();
  AttributeRecord& attribute = attributes_.back();
  std::memset(&attribute, 0, sizeof attribute);
  attribute.name = name;
  attribute.value = value;
  // The new last record points back to the head, which keeps the ring closed.
  attribute.next = &node->attributes;
  Element* owner = reinterpret_cast<Element*>(node);
  owner->lastAttribute->next = &attribute;
  owner->lastAttribute = &attribute;
}

}  // namespace orlix
