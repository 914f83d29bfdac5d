// The library's runners: one for each tool that runs at the same time,
// behind the interface the scheduler uses.
#ifndef ORLIXMAKE_RUNNER_RUNNER_POOL_H_
#define ORLIXMAKE_RUNNER_RUNNER_POOL_H_

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "runner/command_runner.h"
#include "runner/single_cmder.h"

namespace orlix {

class RunnerPool : public CommandRunner {
 public:
  // One runner to begin with; each has its own read buffer and output.
  RunnerPool();

  // At most CSingleCmder::kMaxSideBySide. A pool that grows larger than any
  // before it in the process makes room for its runs' descriptors before
  // they start (CSingleCmder::MakeRoomFor).
  size_t Reserve(size_t count) override;
  void Start(const char* commandLine, const char* workingDirectory, const void* tag) override;
  size_t Running() const override { return running_.size(); }
  bool Wait(int timeoutMilliseconds, CommandResult* result, const JobTokens* tokens) override;
  int TerminateAll() override;
  void EndAbandoned() override;

  // The runner at index, below Reserve's answer, for a caller that drives
  // the runners itself instead of through Start and Wait (the command-line
  // host's steps); the first serves every run of one tool at a time.
  CSingleCmder& at(size_t index) { return *runners_[index]; }

 private:
  // Hands back the first runner in running_ that is done; false for none.
  bool TakeDone(CommandResult* result);

  // Guards the list while Reserve grows it and TerminateAll walks it.
  std::mutex lock_;
  std::vector<std::unique_ptr<CSingleCmder>> runners_;
  // Kept by the thread that drives the runs. The first runner is used
  // whenever one run at a time goes on, so idle_ holds it last.
  std::vector<CSingleCmder*> idle_;
  std::vector<CSingleCmder*> running_;  // in the order they started
  std::vector<const void*> tags_;       // the tag of each
};

}  // namespace orlix

#endif  // ORLIXMAKE_RUNNER_RUNNER_POOL_H_
