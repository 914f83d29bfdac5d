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

void ForEachFile(const ProjectNode* root, const std::function<bool(const ProjectNode*)>& visit) {
  const ProjectNode* files = FirstChild(root, "Files");
  if (files == nullptr) return;
  std::unordered_set<const ProjectNode*> visited;
  std::vector<const ProjectNode*> pending{FirstChild(files)};
  while (!pending.empty()) {
    const ProjectNode* node = pending.back();
    pending.pop_back();
    if (node == nullptr || !visited.insert(node).second) continue;
    pending.push_back(NextSibling(node));
    if (!NameIsAnyCase(node, "File")) {
      pending.push_back(FirstChild(node));
    } else if (!visit(node)) {
      return;
    }
  }
}

std::string ObjectPathOf(const std::string& configuration, const char* output) {
  return os::NativePath(configuration + "\\" + (output != nullptr ? output : ""));
}

}  // namespace orlix
