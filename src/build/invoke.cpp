#include "build/invoke.h"

#include <algorithm>
#include <string>

namespace orlix {

ToolPaths ToolsOf(const COrlixMakeApp& app) {
  return {app.compilerPath.text(), app.altCompilerPath.text(), app.assemblerPath.text(),
          app.linkerPath.text()};
}

void InvokeTool(COrlixMakeApp& app, String* command, const char* configuration,
                const ProjectNode* node, int32_t execute) {
  if (!command->HoldsText()) return;
  const HostString* answer =
      app.current->prepareCommand(command->record(), configuration, node, execute);
  // Copied at once: the answer may be the host's own record, which the
  // library neither keeps nor frees, or this command's record rewritten.
  String final;
  if (answer != nullptr) final.Assign(*answer);
  command->Release();
  if (execute == 0) return;

  app.runner.Run(final.text(), app.projectDir.text(), nullptr);
  const std::string& output = app.runner.GetOutput();
  uint32_t processId = 0;
  uint32_t exitCode = 0;
  app.runner.GetResult(&processId, &exitCode);
  int32_t length = static_cast<int32_t>(std::min<size_t>(output.size(), INT32_MAX));
  app.current->reportOutput(output.c_str(), length, processId, exitCode);
}

int32_t Abort(COrlixMakeApp& app) {
  int32_t terminated = app.runner.Terminate();
  app.abortFlag.store(1);
  return terminated;
}

}  // namespace orlix
