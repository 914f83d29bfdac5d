// The library's whole state: one object, created when the library is loaded
// and destroyed when it is unloaded.
#ifndef ORLIXMAKE_PLUGIN_APP_H_
#define ORLIXMAKE_PLUGIN_APP_H_

#include <atomic>
#include <cstdint>

#include "boundary/host_string.h"
#include "driver/context.h"
#include "orlixmake/abi.h"
#include "plugin/registry.h"
#include "runner/runner_pool.h"

namespace orlix {

struct COrlixMakeApp {
  // Copies of the settings taken by Setup.
  String compilerPath;
  String altCompilerPath;
  String assemblerPath;
  String linkerPath;
  String projectDir;
  String extraDir;
  String toolDir;
  String reserved;  // stays empty
  // The host's project document, valid until the next Setup.
  const ProjectNode* projectRoot = nullptr;
  // The interface whose hooks every build calls.
  MakeInterface* current = nullptr;
  // The runners: the first serves one tool at a time, the others parallel
  // builds.
  RunnerPool runners;
  // Set by Abort from any thread; cleared and read by BuildAll.
  std::atomic<int32_t> abortFlag{0};
  InterfaceRegistry registry;
  // What the host asked for through the extension record.
  BuildOptions options;
};
static_assert(std::atomic<int32_t>::is_always_lock_free, "Abort must not take a lock");

// The one instance.
COrlixMakeApp& TheApp();

// Whether a build may run: Setup has taken a document and an interface.
bool ReadyToBuild(const COrlixMakeApp& app);

// What the driver needs of app for a build.
DriverContext DriverContextOf(COrlixMakeApp& app);

}  // namespace orlix

#endif  // ORLIXMAKE_PLUGIN_APP_H_
