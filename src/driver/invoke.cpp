#include "driver/invoke.h"

#include <algorithm>
#include <climits>
#include <string>

#include "driver/job_scheduler.h"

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

void ReportStep(const DriverContext& context, const ProjectNode* node,
                const CommandResult& result) {
  const int32_t length = static_cast<int32_t>(std::min<size_t>(result.output.size(), INT32_MAX));
  context.hooks.Report(node, result.output.c_str(), length, result.processId, result.exitCode);
}

OrlixOutcome InvokeTool(const DriverContext& context, String* command, const char* configuration,
                        const ProjectNode* node, int32_t execute, const std::string& output,
                        std::string* ran) {
  String final;
  if (!PrepareStep(context, command, configuration, node, execute, &final)) return OrlixOutcome{};
  if (ran != nullptr) *ran = final.text();
  JobScheduler jobs(context, 1);
  jobs.Start(final, node, output);
  return jobs.Conclude(true);
}

int32_t Abort(CommandRunner& runner, std::atomic<int32_t>& abortFlag) {
  // The flag first: a tool that a build starts after the runners were
  // walked sees it and is ended too.
  abortFlag.store(1);
  return runner.TerminateAll();
}

}  // namespace orlix
