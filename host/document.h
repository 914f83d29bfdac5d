// Builds a project document in the host's record layout, for the command-line
// host and for every test that talks to the library. It owns all the memory
// of the records it hands out; they stay valid while it lives.
#ifndef ORLIXMAKE_HOST_DOCUMENT_H_
#define ORLIXMAKE_HOST_DOCUMENT_H_

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "orlixmake/abi.h"

namespace orlix {

// Texts laid out as HostString records, kept for the pool's lifetime.
class TextPool {
 public:
  TextPool() = default;
  TextPool(const TextPool&) = delete;
  TextPool& operator=(const TextPool&) = delete;

  // A record holding a copy of text; null gives a record without a buffer.
  HostString Add(const char* text);
  // A record holding a copy of text's bytes.
  HostString Add(std::string_view text);

 private:
  // The texts one after another in blocks that never move: a project's
  // texts are tens of thousands of short names and paths, each of which
  // would otherwise take an allocation or a string's own room.
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;  // where the next short text goes, in its block
  size_t left_ = 0;       // how much of that block is free
};

class Document {
 public:
  Document() = default;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Adds an element as parent's last child, or as the root when parent is
  // null. A null name gives an element whose name has no buffer.
  ProjectNode* Add(ProjectNode* parent, const char* name);
  ProjectNode* Add(ProjectNode* parent, std::string_view name);
  // Adds an attribute at the end of node's ring. A null value gives an
  // attribute whose value has no buffer.
  void SetAttribute(ProjectNode* node, const char* name, const char* value);
  void SetAttribute(ProjectNode* node, std::string_view name, std::string_view value);

  ProjectNode* root() { return root_; }
  const ProjectNode* root() const { return root_; }
  size_t size() const { return elements_.size(); }

 private:
  // The record first, so that a node's address is its element's address.
  struct Element {
    ProjectNode node;
    Element* lastChild;
    AttributeRecord* lastAttribute;
  };

  // The element and the attribute, named by records of texts_.
  ProjectNode* AddNamed(ProjectNode* parent, HostString name);
  void AddAttribute(ProjectNode* node, HostString name, HostString value);

  TextPool texts_;
  std::deque<Element> elements_;
  std::deque<AttributeRecord> attributes_;
  ProjectNode* root_ = nullptr;
};

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_DOCUMENT_H_
