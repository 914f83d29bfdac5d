// The include tree of one source file: the source at the root and, below each
// file, the files its include directives name, each distinct file once.
#ifndef ORLIXMAKE_DEPEND_INCLUDE_TREE_H_
#define ORLIXMAKE_DEPEND_INCLUDE_TREE_H_

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_set>

#include "platform/os.h"

namespace orlix {

struct IncludeNode {
  int32_t kind = 0;  // an IncludeKind
  std::string name;  // the path the file is opened by
  IncludeNode* parent = nullptr;
  IncludeNode* firstChild = nullptr;
  IncludeNode* nextSibling = nullptr;
  bool opened = false;    // whether the scan could open the file
  os::FileTime time = 0;  // the file's modification time, when opened
};

class CIncludeTree {
 public:
  // A tree of the source alone; sourcePath is opened relative to the current
  // directory.
  explicit CIncludeTree(std::string sourcePath);
  CIncludeTree(const CIncludeTree&) = delete;
  CIncludeTree& operator=(const CIncludeTree&) = delete;

  IncludeNode* Root() { return &nodes_.front(); }

  // Reads node's file and, in turn, every file it reaches through include
  // directives, each distinct path once: a directive naming a file already in
  // the tree adds nothing, which also ends every cycle. An included name is
  // looked for in the directory of the file that includes it. A file that
  // cannot be opened writes kOpenFailureMessage to the standard error stream,
  // stays a leaf, and makes status() 0; the scan goes on. Only one file is
  // open at a time, and the depth of the includes costs no stack.
  void ScanFile(IncludeNode* node);

  // 1 when the file of node, or of any node below it or after it among its
  // siblings, was opened and is strictly newer than objectTime; else 0.
  // A null node answers 0.
  int32_t IsNewerThan(const IncludeNode* node, os::FileTime objectTime) const;

  // 1, or 0 once a file of the tree could not be opened.
  int32_t status() const { return status_; }
  size_t size() const { return nodes_.size(); }

 private:
  void ReadDirectives(IncludeNode* node);

  int32_t status_ = 1;
  os::TextFile file_;              // serves every file of the scan in turn
  std::deque<IncludeNode> nodes_;  // stable addresses; the root first
  std::unordered_set<std::string> paths_;
};

// Written, followed by one more newline, for each file that cannot be opened.
extern const char kOpenFailureMessage[];

}  // namespace orlix

#endif  // ORLIXMAKE_DEPEND_INCLUDE_TREE_H_
