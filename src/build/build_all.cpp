#include "build/build_all.h"

#include <unordered_set>
#include <vector>

#include "boundary/project_node.h"
#include "build/invoke.h"
#include "build/saved_directory.h"
#include "commands/compose.h"
#include "depend/out_of_date.h"

namespace orlix {

namespace {

void Handle(COrlixMakeApp& app, const char* configuration, const ProjectNode* node,
            int32_t rebuildAll) {
  int32_t execute = rebuildAll != 0 ? 1 : (IsOutOfDate(configuration, node) != 0 ? 1 : 0);
  String command;
  ComposeCommand(ToolsOf(app), app.projectRoot, configuration, node, &command);
  InvokeTool(app, &command, configuration, node, execute);
}

}  // namespace

int32_t BuildAll(COrlixMakeApp& app, const char* configuration, int32_t rebuildAll) {
  if (configuration == nullptr || app.current == nullptr || app.projectRoot == nullptr) return 0;
  // IsOutOfDate resolves against the directory the host set; only the
  // caller's directory is restored, BuildAll itself never changes it.
  SavedDirectory saved;
  app.abortFlag.store(0);

  if (const ProjectNode* files = FirstChild(app.projectRoot, "Files")) {
    // Each element is entered once, so a document that links an element
    // twice hands it on once and a document with a cycle still ends.
    std::unordered_set<const ProjectNode*> visited;
    std::vector<const ProjectNode*> pending{FirstChild(files)};
    while (!pending.empty()) {
      if (app.abortFlag.load() != 0) break;
      const ProjectNode* node = pending.back();
      pending.pop_back();
      if (node == nullptr || !visited.insert(node).second) continue;
      pending.push_back(NextSibling(node));
      if (NameIsAnyCase(node, "File")) {
        Handle(app, configuration, node, rebuildAll);
      } else {
        pending.push_back(FirstChild(node));
      }
    }
  }

  if (app.abortFlag.load() == 0) Handle(app, configuration, app.projectRoot, rebuildAll);
  return 1;
}

}  // namespace orlix
