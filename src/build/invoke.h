// The step every composed command goes through, and Abort.
#ifndef ORLIXMAKE_BUILD_INVOKE_H_
#define ORLIXMAKE_BUILD_INVOKE_H_

#include <cstdint>

#include "boundary/host_string.h"
#include "commands/compose.h"
#include "orlixmake/abi.h"
#include "plugin/app.h"

namespace orlix {

// The tools that Setup took.
ToolPaths ToolsOf(const COrlixMakeApp& app);

// Shows a command that holds text to the host's PrepareCommand and takes the
// command it returns. When execute is nonzero, runs that command in
// ProjectDir with this process's environment and reports its output, length,
// process id and exit code to ReportOutput. An empty returned command with
// execute set is a failed start and is reported as one. An empty composed
// command calls no hook and runs nothing.
void InvokeTool(COrlixMakeApp& app, String* command, const char* configuration,
                const ProjectNode* node, int32_t execute);

// Ends the running tool and everything it started, then asks BuildAll to
// stop before its next element. Nonzero when a running tool was terminated.
int32_t Abort(COrlixMakeApp& app);

}  // namespace orlix

#endif  // ORLIXMAKE_BUILD_INVOKE_H_
