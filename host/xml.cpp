/*
 * Looks up and edits a tree of elements through light handles that hold only pointers. XmlDocument
 * owns the storage: elements and attributes are added to its deques, and XmlNode's methods link
 * them into or out of their parents' lists. Nothing is freed before the document goes, so it must
 * outlive its handles, and a handle to a removed element can still be read. A handle to nothing
 * answers with nothing, so look-ups can be chained without a test at each step.
 */
#include "host/xml.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace orlix {

using xml_detail::Attribute;
using xml_detail::Element;

XmlAttribute XmlNode::attribute(const char* name) const {
  if (e_ == nullptr) return XmlAttribute();
  for (Attribute* a : e_->attributes) {
    // The first match wins if a name was added twice, since AddAttribute does not look for one
    // already there.
    if (a->name == name) return XmlAttribute(a);
  }
  return XmlAttribute();
}

std::vector<XmlAttribute> XmlNode::attributes() const {
  std::vector<XmlAttribute> all;
  if (e_ == nullptr) return all;
  all.reserve(e_->attributes.size());
  for (Attribute* a : e_->attributes) all.emplace_back(a);
  return all;
}

XmlNode XmlNode::child(const char* name) const {
  if (e_ == nullptr) return XmlNode();
  for (Element* c : e_->children) {
    if (c->name == name) return XmlNode(c, document_);
  }
  return XmlNode();
}

std::vector<XmlNode> XmlNode::children() const {
  std::vector<XmlNode> all;
  if (e_ == nullptr) return all;
  all.reserve(e_->children.size());
  for (Element* c : e_->children) all.emplace_back(c, document_);
  return all;
}

std::vector<XmlNode> XmlNode::children(const char* name) const {
  std::vector<XmlNode> named;
  if (e_ == nullptr) return named;
  for (Element* c : e_->children) {
    if (c->name == name) named.emplace_back(c, document_);
  }
  return named;
}

XmlNode XmlNode::FindChild(const std::function<bool(const XmlNode&)>& match) const {
  if (e_ == nullptr) return XmlNode();
  for (Element* c : e_->children) {
    if (match(XmlNode(c, document_))) return XmlNode(c, document_);
  }
  return XmlNode();
}

void XmlNode::ForEachBelow(const std::function<void(const XmlNode&)>& visit) const {
  if (e_ == nullptr) return;
  // Without recursion: a file nested deeply must not exhaust the stack.
  std::vector<Element*> pending(e_->children.rbegin(), e_->children.rend());
  while (!pending.empty()) {
    // The last entry is the next in document order, because children go in reversed. They are read
    // only after visit returns, so those that visit adds to the element it is given are visited
    // too.
    Element* e = pending.back();
    pending.pop_back();
    visit(XmlNode(e, document_));
    pending.insert(pending.end(), e->children.rbegin(), e->children.rend());
  }
}

void XmlNode::AddAttribute(const std::string& name, const std::string& value) const {
  if (e_ != nullptr) document_->AddAttribute(e_, name, value);
}

XmlNode XmlNode::InsertChildBefore(const std::string& name, const XmlNode& sibling,
                                   ptrdiff_t offset) const {
  if (e_ == nullptr) return XmlNode();
  Element* made = document_->NewElement(name, offset);
  made->parent = e_;
  // When sibling is no child of this element, or is none, the search ends at the end of the list
  // and the new element becomes the last child.
  auto at = std::find(e_->children.begin(), e_->children.end(), sibling.e_);
  e_->children.insert(at, made);
  return XmlNode(made, document_);
}

// element must be neither this one nor one above it: children are read after copying has begun, so
// the walk would meet its own copies and never end.
void XmlNode::AppendCopy(const XmlNode& element) const {
  if (e_ == nullptr || element.e_ == nullptr) return;
  std::vector<std::pair<const Element*, Element*>> pending{{element.e_, e_}};
  while (!pending.empty()) {
    auto [from, parent] = pending.back();
    pending.pop_back();
    // The copy keeps the source's offset, so a message about it points at the text it came from.
    // Its attributes are new ones, and changing them leaves the source as it was.
    Element* copy = document_->AddElement(parent, from->name, from->offset);
    for (const Attribute* a : from->attributes) document_->AddAttribute(copy, a->name, a->value);
    for (auto c = from->children.rbegin(); c != from->children.rend(); ++c)
      pending.emplace_back(*c, copy);
  }
}

void XmlNode::RemoveChild(const XmlNode& child) const {
  if (e_ == nullptr) return;
  auto at = std::find(e_->children.begin(), e_->children.end(), child.e_);
  if (at == e_->children.end()) return;
  (*at)->parent = nullptr;
  // Only the link goes. The element and those below it stay in the document's storage.
  e_->children.erase(at);
}

Element* XmlDocument::NewElement(std::string name, ptrdiff_t offset) {
  elements_.emplace_back();
  Element* e = &elements_.back();
  e->name = std::move(name);
  e->offset = offset;
  return e;
}

Element* XmlDocument::AddElement(Element* parent, std::string name, ptrdiff_t offset) {
  Element* e = NewElement(std::move(name), offset);
  e->parent = parent;
  if (parent != nullptr) {
    // Without a parent, only the first element becomes the root. A later one would be stored but
    // linked nowhere.
    parent->children.push_back(e);
  } else if (root_ == nullptr) {
    root_ = e;
  }
  return e;
}

void XmlDocument::AddAttribute(Element* element, std::string name, std::string value) {
  attributes_.push_back({std::move(name), std::move(value)});
  element->attributes.push_back(&attributes_.back());
}

}  // namespace orlix
