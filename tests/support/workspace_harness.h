// Several projects built in one run by BuildProjects, without the library
// around it: over the fake runner, a disk in memory and, where a test gives
// one, a jobserver in its hand. Each project's host answers a File with
// "NAME/RelativePath" and its link with "link NAME", so that the runner's
// outcomes and endOrder name them, and every hook of every project writes
// into one journal.
#ifndef ORLIXMAKE_TESTS_SUPPORT_WORKSPACE_HARNESS_H_
#define ORLIXMAKE_TESTS_SUPPORT_WORKSPACE_HARNESS_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver/context.h"
#include "driver/failed_outputs.h"
#include "host/document.h"
#include "orlixmake/abi.h"
#include "tests/support/fake_runner.h"
#include "tests/support/virtual_disk.h"

namespace orlix {
namespace test {

class WorkspaceHarness {
 public:
  struct Project {
    std::string name;
    Document doc;
    ProjectNode* root = nullptr;
    ProjectNode* files = nullptr;
    std::vector<size_t> dependencies;
    std::string directory;  // where its paths resolve; "" for the current directory
    // Whether its host judges its steps; the judge answers 0.
    bool judges = false;
    WorkspaceHarness* harness = nullptr;
    OrlixHostHooks hooks{};
    std::string answer;
    HostString answerRecord{};
  };

  // Adds a project of files (see AddFile), configuration "Debug", whose
  // link waits for the projects at dependencies; its index.
  size_t AddProject(const std::string& name, std::vector<size_t> dependencies = {},
                    const std::vector<std::string>& files = {});
  // Adds a File of FileType 1 to project, whose object is "path.o".
  ProjectNode* AddFile(size_t project, const std::string& path);

  // BuildProjects of every project in "Debug"; what it answered goes to
  // answer, how the run ended is returned.
  OrlixOutcome Build(int32_t rebuildAll = 1);
  // Abort, as the library's entry does it.
  int32_t Abort();
  // The journal's entries that begin with prefix, in order.
  std::vector<std::string> Entries(const std::string& prefix) const;

  std::vector<std::unique_ptr<Project>> projects;
  // "J label" (with "*" when the library's answer is 1), "P label" (with
  // "+" when it is to run) and "R label", label being a File's command or
  // "link NAME".
  std::vector<std::string> journal;
  // Called after each entry is written.
  std::function<void(const std::string& entry)> onEntry;
  FakeRunner runner;
  VirtualDisk disk;
  BuildOptions options;
  JobTokens* tokens = nullptr;
  int32_t answer = -1;

 private:
  static std::string Label(const Project& project, const ProjectNode* node);
  void Write(std::string entry);
  static HostString* ORLIXMAKE_CALL Prepare(void* project, HostString* command,
                                            const char* configuration, const ProjectNode* node,
                                            int32_t execute);
  static void ORLIXMAKE_CALL Report(void* project, const ProjectNode* node, const char* output,
                                    int32_t length, uint32_t processId, uint32_t exitCode);
  static int32_t ORLIXMAKE_CALL Judge(void* project, const ProjectNode* node,
                                      const OrlixStepFacts* facts);

  UntrustedOutputs untrusted_;
  const ProjectNode* reportedNode_ = nullptr;
  std::atomic<int32_t> abort_{0};
};

}  // namespace test
}  // namespace orlix

#endif  // ORLIXMAKE_TESTS_SUPPORT_WORKSPACE_HARNESS_H_
