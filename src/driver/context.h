// What the driver needs to build, handed to it by the plug-in layer, which
// owns all of it.
#ifndef ORLIXMAKE_DRIVER_CONTEXT_H_
#define ORLIXMAKE_DRIVER_CONTEXT_H_

#include <atomic>
#include <cstdint>

#include "commands/compose.h"
#include "depend/disk.h"
#include "depend/snapshot.h"
#include "driver/failed_outputs.h"
#include "driver/host_hooks.h"
#include "orlixmake/abi.h"
#include "runner/command_runner.h"
#include "runner/job_tokens.h"

namespace orlix {

// What a host may ask of later builds beyond the plain interface. The
// defaults are the plain interface's behaviour.
struct BuildOptions {
  int32_t jobs = 1;          // tools that BuildAll runs at once
  int32_t failureLimit = 0;  // failed tools after which BuildAll stops; 0: never
  // Whether an answer of PrepareCommand without text, for a step that was
  // to run, skips it: nothing runs and nothing is reported.
  bool skipEmptyAnswers = false;
  // Whether what a failed or ended tool changed of its step's output is
  // removed (see failed_outputs.h); a host that removes such outputs itself
  // turns it off.
  bool removeFailedOutputs = true;
};

struct DriverContext {
  const ProjectNode* root;
  ToolPaths tools;
  const char* projectDir;  // where every tool runs
  HostHooks hooks;
  CommandRunner* runner;
  std::atomic<int32_t>* abortFlag;  // set by Abort from any thread
  BuildOptions options;
  Snapshot* snapshot;  // the files as this build sees them; null outside a build
  Disk* disk;          // where the outputs of failed tools are looked at and removed
  UntrustedOutputs* untrusted;
  MessageSink messages;  // the host's message hook, or the standard error stream
  JobTokens* tokens;     // make's jobserver, for every tool beside the first; null for none
};

}  // namespace orlix

#endif  // ORLIXMAKE_DRIVER_CONTEXT_H_
