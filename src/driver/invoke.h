// The step every composed command goes through, and Abort.
#ifndef ORLIXMAKE_DRIVER_INVOKE_H_
#define ORLIXMAKE_DRIVER_INVOKE_H_

#include <atomic>
#include <cstdint>

#include "boundary/host_string.h"
#include "driver/context.h"
#include "orlixmake/abi.h"
#include "runner/runner_pool.h"
#include "runner/single_cmder.h"

namespace orlix {

// Shows a command that holds text to the host's PrepareCommand and copies
// the command it returns into final. True when that command is to run:
// execute was nonzero and the step was not skipped (an answer without text
// under BuildOptions::skipEmptyAnswers). An empty composed command calls no
// hook and runs nothing.
bool PrepareStep(const DriverContext& context, String* command, const char* configuration,
                 const ProjectNode* node, int32_t execute, String* final);

// Hands what runner's last run, the tool of node, left (output, its length,
// process id, exit code) to the host's ReportOutput.
void ReportStep(const DriverContext& context, CSingleCmder& runner, const ProjectNode* node);

// PrepareStep, then, when the command is to run, runs it in ProjectDir with
// this process's environment on the first runner and reports it. An empty
// answer with execute set is a failed start and is reported as one. Returns
// the tools it ran and failed (the state left NONE).
OrlixOutcome InvokeTool(const DriverContext& context, String* command, const char* configuration,
                        const ProjectNode* node, int32_t execute);

// Asks BuildAll to stop before its next element, then ends every running
// tool and everything it started. Nonzero when a running tool was
// terminated.
int32_t Abort(RunnerPool& runners, std::atomic<int32_t>& abortFlag);

}  // namespace orlix

#endif  // ORLIXMAKE_DRIVER_INVOKE_H_
