#include "driver/compile_file.h"

#include <string>

#include "boundary/project_node.h"
#include "commands/compose.h"
#include "driver/invoke.h"
#include "driver/saved_directory.h"
#include "platform/os.h"

namespace orlix {

namespace {

std::string CompileDirectory(const std::string& projectDir, const char* configuration) {
  size_t end = projectDir.size();
  while (end > 0 && !os::IsDirSeparator(projectDir[end - 1])) --end;
  return projectDir.substr(0, end) + configuration;
}

}  // namespace

int32_t CompileFile(const DriverContext& context, const char* configuration,
                    const ProjectNode* fileNode) {
  SavedDirectory saved;
  os::SetCurrentDir(CompileDirectory(context.projectDir, configuration));
  if (!NameIs(fileNode, "File")) return 1;
  String command;
  if (!ComposeFileCommand(context.tools, context.root, configuration, fileNode, &command)) return 0;
  InvokeTool(context, &command, configuration, fileNode, 1);
  context.runners->EndAbandoned();
  return 1;
}

}  // namespace orlix
