#include "driver/compile_file.h"

#include <string>

#include "boundary/project_node.h"
#include "commands/compose.h"
#include "depend/paths.h"
#include "driver/decide.h"
#include "driver/invoke.h"
#include "driver/saved_directory.h"
#include "platform/os.h"

namespace orlix {

int32_t CompileFile(const DriverContext& context, const char* configuration,
                    const ProjectNode* fileNode, OrlixOutcome* outcome) {
  *outcome = OrlixOutcome{};
  outcome->state = ORLIXMAKE_OUTCOME_FINISHED;
  std::string ran;
  {
    SavedDirectory saved;
    // As BuildAll does: an Abort from before this call stops nothing of it,
    // one that comes while the host prepares the command ends the tool.
    context.abortFlag->store(0);
    // The object as the decision names it from the caller's directory, which
    // the tool does not run in.
    const std::string object =
        JoinPath(os::CurrentDir(), Decider::ObjectPath(configuration, fileNode));
    // The configuration's directory: ProjectDir through its last separator,
    // then the configuration's name.
    os::SetCurrentDir(DirectoryOf(context.projectDir) + configuration);
    if (!NameIs(fileNode, "File")) return 1;
    String command;
    if (!ComposeFileCommand(context.tools, context.root, configuration, fileNode, &command))
      return 0;
    const OrlixOutcome ended =
        InvokeTool(context, &command, configuration, fileNode, 1, object, &ran);
    if (ended.state != ORLIXMAKE_OUTCOME_NONE) *outcome = ended;
  }
  // What the object was built from, named as the decision names it: from
  // the caller's directory, where IsOutOfDate resolves.
  if (outcome->ran == 1 && outcome->failed == 0 && context.snapshot != nullptr)
    Decider(context, *context.snapshot).Compiled(configuration, fileNode, ran);
  return 1;
}

}  // namespace orlix
