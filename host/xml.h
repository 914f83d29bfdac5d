// The project and workspace files as orlixmake walks them: a tree of
// elements and their attributes, each element knowing where it stands in
// the text, so that a message names a line and a column. The tree is the
// host's own, filled by the system's XML reader (xml-posix.cpp: pugixml;
// xml-win32.cpp: XmlLite, which every Windows has), so that the readers and
// checks of the project file, and their messages, are one on every system.
//
// Only elements and attributes are kept: text, comments and processing
// instructions mean nothing in these files.
#ifndef ORLIXMAKE_HOST_XML_H_
#define ORLIXMAKE_HOST_XML_H_

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace orlix {

namespace xml_detail {
struct Attribute {
  std::string name;
  std::string value;
};
struct Element {
  std::string name;
  ptrdiff_t offset = 0;  // of the name in its start tag
  Element* parent = nullptr;
  std::vector<Attribute*> attributes;
  std::vector<Element*> children;
};
}  // namespace xml_detail

// An attribute of an element, or none (false).
class XmlAttribute {
 public:
  XmlAttribute() = default;
  explicit XmlAttribute(xml_detail::Attribute* a) : a_(a) {}
  explicit operator bool() const { return a_ != nullptr; }
  // "" for none.
  const char* name() const { return a_ ? a_->name.c_str() : ""; }
  const char* value() const { return a_ ? a_->value.c_str() : ""; }
  void SetValue(const std::string& value) const {
    if (a_) a_->value = value;
  }
  // What tells one attribute from another, for sets of those already told.
  const void* id() const { return a_; }

 private:
  xml_detail::Attribute* a_ = nullptr;
};

class XmlDocument;

// An element, or none (false): every look-up of none finds none.
class XmlNode {
 public:
  XmlNode() = default;
  XmlNode(xml_detail::Element* e, XmlDocument* document) : e_(e), document_(document) {}
  explicit operator bool() const { return e_ != nullptr; }
  bool operator==(const XmlNode& other) const { return e_ == other.e_; }
  bool operator!=(const XmlNode& other) const { return e_ != other.e_; }

  const char* name() const { return e_ ? e_->name.c_str() : ""; }
  // The byte offset in the text where its name stands, or where what it
  // was made from stands.
  ptrdiff_t offset() const { return e_ ? e_->offset : -1; }
  const void* id() const { return e_; }
  XmlNode parent() const { return XmlNode(e_ ? e_->parent : nullptr, document_); }

  // The attribute named name exactly; none when it has none.
  XmlAttribute attribute(const char* name) const;
  std::vector<XmlAttribute> attributes() const;
  // The first child element named name exactly; none when it has none.
  XmlNode child(const char* name) const;
  // Its child elements in document order; or those named name exactly.
  std::vector<XmlNode> children() const;
  std::vector<XmlNode> children(const char* name) const;
  // The first child for which match holds; none when none does.
  XmlNode FindChild(const std::function<bool(const XmlNode&)>& match) const;
  // Calls visit for every element below this one, in document order.
  void ForEachBelow(const std::function<void(const XmlNode&)>& visit) const;

  // Adds an attribute at the end of its start tag.
  void AddAttribute(const std::string& name, const std::string& value) const;
  // A new element named name, made a child of this one right before
  // sibling (one of its children), said to stand at offset (that of what it
  // was made from).
  XmlNode InsertChildBefore(const std::string& name, const XmlNode& sibling,
                            ptrdiff_t offset) const;
  // A copy of element and everything below it, made its last child.
  void AppendCopy(const XmlNode& element) const;
  // Takes child, and everything below it, out of the tree.
  void RemoveChild(const XmlNode& child) const;

 private:
  xml_detail::Element* e_ = nullptr;
  XmlDocument* document_ = nullptr;
};

// A whole file's tree; it owns every element and attribute.
class XmlDocument {
 public:
  XmlDocument() = default;
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  // The root element; none before a file was read.
  XmlNode root() const { return XmlNode(root_, const_cast<XmlDocument*>(this)); }

  // What the readers fill the tree through, in document order: an element
  // (its name at offset) below parent (null for the root), then its
  // attributes.
  xml_detail::Element* AddElement(xml_detail::Element* parent, std::string name, ptrdiff_t offset);
  void AddAttribute(xml_detail::Element* element, std::string name, std::string value);

 private:
  friend class XmlNode;
  xml_detail::Element* NewElement(std::string name, ptrdiff_t offset);

  // Deques, so that what a handle points to never moves.
  std::deque<xml_detail::Element> elements_;
  std::deque<xml_detail::Attribute> attributes_;
  xml_detail::Element* root_ = nullptr;
};

// Why a text is no XML document, and where.
struct XmlError {
  ptrdiff_t offset = 0;  // the byte in the text where the reader stopped
  std::string message;   // "Start-end tags mismatch"
};

// Reads text, the bytes of a file, into document: its names and values
// written as the system's paths are (UTF-8 on POSIX, the ANSI code page on
// Windows), entities and character references
// replaced, attribute values' line ends and tabs made blanks. False, with
// error set, when text is not well-formed XML, or when (on Windows) a name
// or value cannot be written in the ANSI code page.
bool ReadXml(const std::string& text, XmlDocument* document, XmlError* error);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_XML_H_
