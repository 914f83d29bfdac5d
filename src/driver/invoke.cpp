#include "driver/invoke.h"

#include <algorithm>
#include <string>

namespace orlix {

bool PrepareStep(const DriverContext& context, String* command, const char* configuration,
                 const ProjectNode* node, int32_t execute, String* final) {
  if (!command->HoldsText()) return false;
  const HostString* answer = context.hooks.Prepare(command->record(), configuration, node, execute);
  // Copied at once: the answer may be the host's own record, which the
  // library neither keeps nor frees, or this command's record rewritten.
  final->Release();
  if (answer != nullptr) final->Assign(*answer);
  command->Release();
  if (execute == 0) return false;
  return final->HoldsText() || !context.options.skipEmptyAnswers;
}

void ReportStep(const DriverContext& context, CSingleCmder& runner, const ProjectNode* node) {
  const std::string& output = runner.GetOutput();
  uint32_t processId = 0;
  uint32_t exitCode = 0;
  runner.GetResult(&processId, &exitCode);
  int32_t length = static_cast<int32_t>(std::min<size_t>(output.size(), INT32_MAX));
  context.hooks.Report(node, output.c_str(), length, processId, exitCode);
}

OrlixOutcome InvokeTool(const DriverContext& context, String* command, const char* configuration,
                        const ProjectNode* node, int32_t execute) {
  OrlixOutcome counts = {};
  String final;
  if (!PrepareStep(context, command, configuration, node, execute, &final)) return counts;
  CSingleCmder& runner = context.runners->at(0);
  runner.Run(final.text(), context.projectDir, nullptr);
  uint32_t processId = 0, exitCode = 0;
  runner.GetResult(&processId, &exitCode);
  counts.ran = 1;
  counts.failed = exitCode != 0 ? 1 : 0;
  ReportStep(context, runner, node);
  return counts;
}

int32_t Abort(RunnerPool& runners, std::atomic<int32_t>& abortFlag) {
  // The flag first: a tool that a build starts after the runners were
  // walked sees it and is ended too.
  abortFlag.store(1);
  return runners.TerminateAll();
}

}  // namespace orlix
