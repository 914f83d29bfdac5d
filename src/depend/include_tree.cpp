#include "depend/include_tree.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "depend/source_line.h"

namespace orlix {

const char kOpenFailureMessage[] = "error:unable to open output file!\n";

namespace {

// name in the directory of the file at includer.
std::string Resolve(const std::string& includer, const std::string& name) {
  size_t end = includer.size();
  while (end > 0 && !os::IsDirSeparator(includer[end - 1])) --end;
  return includer.substr(0, end) + name;
}

}  // namespace

CIncludeTree::CIncludeTree(std::string sourcePath) {
  IncludeNode root;
  root.kind = kSource;
  root.name = std::move(sourcePath);
  paths_.insert(root.name);
  nodes_.push_back(std::move(root));
}

void CIncludeTree::ScanFile(IncludeNode* node) {
  // Depth first, as a recursion would go, but on a stack of our own: a file
  // is read whole before any file it includes, and its children in order.
  std::vector<IncludeNode*> pending{node};
  std::vector<IncludeNode*> children;
  while (!pending.empty()) {
    IncludeNode* next = pending.back();
    pending.pop_back();
    ReadDirectives(next);
    children.clear();
    for (IncludeNode* c = next->firstChild; c != nullptr; c = c->nextSibling) children.push_back(c);
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
}

void CIncludeTree::ReadDirectives(IncludeNode* node) {
  if (!file_.Open(node->name, &node->time)) {
    std::fputs(kOpenFailureMessage, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    status_ = 0;
    return;
  }
  node->opened = true;
  std::string line;
  IncludeDirective directive;
  IncludeNode* last = nullptr;
  while (ReadLogicalLine(file_, &line)) {
    if (!ParseIncludeLine(&line, &directive)) continue;
    std::string path = Resolve(node->name, directive.name);
    if (!paths_.insert(path).second) continue;
    IncludeNode child;
    child.kind = directive.kind;
    child.name = std::move(path);
    child.parent = node;
    nodes_.push_back(std::move(child));
    IncludeNode* added = &nodes_.back();
    (last != nullptr ? last->nextSibling : node->firstChild) = added;
    last = added;
  }
  file_.Close();
}

int32_t CIncludeTree::IsNewerThan(const IncludeNode* node, os::FileTime objectTime) const {
  // Every node reached is looked at, also after a newer one was found, and
  // the walk goes on past a file that could not be opened: a header behind
  // an unopenable one must still count.
  int32_t newer = 0;
  std::vector<const IncludeNode*> pending{node};
  while (!pending.empty()) {
    const IncludeNode* n = pending.back();
    pending.pop_back();
    if (n == nullptr) continue;
    if (n->opened && n->time > objectTime) newer = 1;
    pending.push_back(n->nextSibling);
    pending.push_back(n->firstChild);
  }
  return newer;
}

}  // namespace orlix
