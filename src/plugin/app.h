// The library's whole state: one object, created when the library is loaded
// and destroyed when it is unloaded.
#ifndef ORLIXMAKE_PLUGIN_APP_H_
#define ORLIXMAKE_PLUGIN_APP_H_

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "boundary/host_string.h"
#include "depend/disk.h"
#include "depend/predefined_macros.h"
#include "depend/snapshot.h"
#include "driver/context.h"
#include "driver/failed_outputs.h"
#include "orlixmake/abi.h"
#include "plugin/registry.h"
#include "runner/job_server.h"
#include "runner/runner_pool.h"

namespace orlix {

// What one record was set up with: the strings and the document of the
// last Setup that made it current, for a build of several projects.
struct RecordSettings {
  std::string compilerPath;
  std::string altCompilerPath;
  std::string assemblerPath;
  std::string linkerPath;
  std::string projectDir;
  std::string extraDir;
  std::string toolDir;
  const ProjectNode* projectRoot = nullptr;
};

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
  // What each record that a Setup made current was set up with.
  std::map<const MakeInterface*, RecordSettings> recordSettings;
  // The runners: the first serves one tool at a time, the others parallel
  // builds.
  RunnerPool runners;
  // Set by Abort from any thread; cleared and read by BuildAll.
  std::atomic<int32_t> abortFlag{0};
  InterfaceRegistry registry;
  // What the host asked for through the extension record.
  BuildOptions options;
  OrlixMessageFn messageHook = nullptr;
  OrlixContextMessageFn contextMessageHook = nullptr;
  void* messageContext = nullptr;
  // The hooks with a context that hosts set, by record.
  std::map<const MakeInterface*, OrlixHostHooks> hostHooks;
  // How the last BuildAll or CompileFile ended.
  OrlixOutcome lastOutcome{};
  // The files, and what the decision keeps of them from build to build.
  RealDisk disk;
  DependencyCache dependencies;
  // Asks compilers for their predefined macros.
  RunnerQuery macroQuery;
  // Outputs that failed tools left and that could not be removed.
  UntrustedOutputs untrusted;
  // The view of the build under way, for a decision asked for from a hook.
  Snapshot* buildSnapshot = nullptr;
  // The node whose report ReportOutput is getting; null outside it.
  const ProjectNode* reportedNode = nullptr;
  // make's jobserver, which every build takes its tokens from; null for none.
  std::unique_ptr<JobServer> jobServer;
  // Whether a build entry is under way (a hook calls from inside it).
  bool building = false;
};
static_assert(std::atomic<int32_t>::is_always_lock_free, "Abort must not take a lock");

// The one instance.
COrlixMakeApp& TheApp();

// Whether a build may run: Setup has taken a document and an interface.
bool ReadyToBuild(const COrlixMakeApp& app);

// What the driver needs of app, for a build over snapshot. The hooks are
// null before the first OrlixMakeEntry.
DriverContext DriverContextOf(COrlixMakeApp& app, Snapshot* snapshot);
// The same for record's project, as settings (which must outlive the
// context) have it, with record's hooks.
DriverContext DriverContextOf(COrlixMakeApp& app, const MakeInterface* record,
                              const RecordSettings& settings, Snapshot* snapshot);

// The hooks of record: those with a context the host set for it, or its
// plain ones.
HostHooks HostHooksOf(COrlixMakeApp& app, const MakeInterface* record);

// What app's current record is set up with, from app's own copies.
RecordSettings CurrentSettings(const COrlixMakeApp& app);

// Where the decision's messages go: the host's message hook, or else the
// standard error stream.
MessageSink MessageSinkOf(const COrlixMakeApp& app);

// Written to the standard error stream, followed by one more newline, for a
// file of the include tree that cannot be opened, when the host has set no
// message hook.
extern const char kOpenFailureMessage[];

}  // namespace orlix

#endif  // ORLIXMAKE_PLUGIN_APP_H_
