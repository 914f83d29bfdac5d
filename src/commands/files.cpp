/*
 * Walks the project document's element tree to list its File elements, and reads a File's type and
 * object path from its attributes.
 */
#include "commands/files.h"

#include <unordered_set>
#include <vector>

#include "boundary/project_node.h"
#include "platform/os.h"

namespace orlix {

int32_t FileTypeOf(const ProjectNode* file) {
  int32_t type = 0;
  AttributeInt(file, "FileType", &type);
  return type;
}

std::vector<const ProjectNode*> FilesOf(const ProjectNode* root) {
  std::vector<const ProjectNode*> files;
  const ProjectNode* top = FirstChild(root, "Files");
  if (top == nullptr) return files;
  std::unordered_set<const ProjectNode*> visited;
  // Null children and siblings may be pushed; the pop drops them.
  std::vector<const ProjectNode*> pending{FirstChild(top)};
  while (!pending.empty()) {
    const ProjectNode* node = pending.back();
    pending.pop_back();
    if (node == nullptr || !visited.insert(node).second) continue;
    // The stack is last in, first out: the sibling lies under the child pushed below, so an
    // element's contents are listed before what follows it.
    pending.push_back(NextSibling(node));
    if (NameIsAnyCase(node, "File")) {
      files.push_back(node);
    } else {
      pending.push_back(FirstChild(node));
    }
  }
  return files;
}

std::string ObjectPathOf(const std::string& configuration, const char* output) {
  return os::NativePath(configuration + "\\" + (output != nullptr ? output : ""));
}

}  // namespace orlix
