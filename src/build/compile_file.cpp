/*
 * Composes and runs the compile command for one File element without asking whether it is out of
 * date. The process directory changes first, but InvokeTool still starts the tool in projectDir.
 */
#include "build/compile_file.h"

#include <string>

#include "boundary/project_node.h"
#include "build/invoke.h"
#include "build/saved_directory.h"
#include "commands/compose.h"
#include "platform/os.h"

namespace orlix {

namespace {

std::string CompileDirectory(const std::string& projectDir, const char* configuration) {
  size_t end = projectDir.size();
  while (end > 0 && !os::IsDirSeparator(projectDir[end - 1])) --end;
  // Text after the last separator is dropped: with "Debug", "a/b/" gives "a/b/Debug" and "a/b"
  // gives "a/Debug".
  return projectDir.substr(0, end) + configuration;
}

}  // namespace

int32_t CompileFile(COrlixMakeApp& app, const char* configuration, const ProjectNode* fileNode) {
  if (configuration == nullptr || fileNode == nullptr) return 0;
  if (app.current == nullptr || app.projectRoot == nullptr) return 0;
  SavedDirectory saved;
  os::SetCurrentDir(CompileDirectory(app.projectDir.text(), configuration));
  // The match is exact, so an element named "file" returns 1 with nothing run.
  if (!NameIs(fileNode, "File")) return 1;
  String command;
  if (!ComposeFileCommand(ToolsOf(app), app.projectRoot, configuration, fileNode, &command))
    return 0;
  InvokeTool(app, &command, configuration, fileNode, 1);
  return 1;
}

}  // namespace orlix
