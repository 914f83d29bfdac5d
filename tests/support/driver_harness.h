// The driver without the library around it: BuildAll and the decision over
// a recording host, the fake runner and a disk in memory, so that a suite
// chooses when each tool ends and what it leaves, and nothing runs.
#ifndef ORLIXMAKE_TESTS_SUPPORT_DRIVER_HARNESS_H_
#define ORLIXMAKE_TESTS_SUPPORT_DRIVER_HARNESS_H_

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "depend/out_of_date.h"
#include "depend/snapshot.h"
#include "driver/context.h"
#include "driver/failed_outputs.h"
#include "host/document.h"
#include "orlixmake/abi.h"
#include "tests/support/fake_runner.h"
#include "tests/support/recording_host.h"
#include "tests/support/virtual_disk.h"

namespace orlix {
namespace test {

class DriverHarness {
 public:
  // A project of no File yet and the configuration "Debug", whose link
  // command is "ld -o app". The host answers each File's command with its
  // "RelativePath", and the link's unchanged, so that the runner's outcomes
  // and endOrder name them.
  DriverHarness();

  // Adds a File of FileType 1 whose object is "name.o".
  ProjectNode* AddFile(const std::string& name);
  // The object of file, as the decision names it.
  static std::string ObjectOf(const ProjectNode* file);

  // BuildAll in "Debug"; how it ended.
  OrlixOutcome Build(int32_t rebuildAll = 1);
  // What IsOutOfDate answers for node now, and why.
  int32_t Decide(const ProjectNode* node, Reason* reason);
  // Abort, as the library's entry does it.
  int32_t Abort();

  Document doc;
  ProjectNode* root;
  ProjectNode* files;
  RecordingHost host{nullptr};
  FakeRunner runner;
  VirtualDisk disk;
  UntrustedOutputs untrusted;
  BuildOptions options;
  // make's jobserver, as the build sees it; null for none.
  JobTokens* tokens = nullptr;
  std::vector<DependencyMessage> messages;

 private:
  DriverContext ContextFor(Snapshot* snapshot);

  OrlixHostHooks hooks_;
  const ProjectNode* reportedNode_ = nullptr;
  std::atomic<int32_t> abort_{0};
};

}  // namespace test
}  // namespace orlix

#endif  // ORLIXMAKE_TESTS_SUPPORT_DRIVER_HARNESS_H_
