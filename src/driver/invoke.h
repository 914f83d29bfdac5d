// The step every composed command goes through, and Abort.
#ifndef ORLIXMAKE_DRIVER_INVOKE_H_
#define ORLIXMAKE_DRIVER_INVOKE_H_

#include <atomic>
#include <cstdint>
#include <string>

#include "boundary/host_string.h"
#include "driver/context.h"
#include "orlixmake/abi.h"
#include "runner/command_runner.h"

namespace orlix {

// Shows a command that holds text to the host's PrepareCommand and copies
// the command it returns into final. True when that command is to run:
// execute was nonzero and the step was not skipped (an answer without text
// under BuildOptions::skipEmptyAnswers). An empty composed command calls no
// hook and runs nothing.
bool PrepareStep(const DriverContext& context, String* command, const char* configuration,
                 const ProjectNode* node, int32_t execute, String* final);

// Hands what the tool of node left (output, its length, process id, exit
// code) to the host's ReportOutput.
void ReportStep(const DriverContext& context, const ProjectNode* node, const CommandResult& result);

// PrepareStep, then, when the command is to run, runs it in ProjectDir with
// this process's environment, one tool at a time, and reports it. An empty
// answer with execute set is a failed start and is reported as one. output:
// the file the tool writes, as for JobScheduler::Start. Returns the tools it
// ran and failed, and how it ended: ABORTED when an Abort came, else
// FINISHED; nothing (NONE) when the host's PrepareCommand failed. ran, when
// given, receives the command that ran ("" for none).
OrlixOutcome InvokeTool(const DriverContext& context, String* command, const char* configuration,
                        const ProjectNode* node, int32_t execute, const std::string& output,
                        std::string* ran = nullptr);

// Asks BuildAll to stop before its next element, then ends every running
// tool and everything it started. Nonzero when a running tool was
// terminated.
int32_t Abort(CommandRunner& runner, std::atomic<int32_t>& abortFlag);

}  // namespace orlix

#endif  // ORLIXMAKE_DRIVER_INVOKE_H_
