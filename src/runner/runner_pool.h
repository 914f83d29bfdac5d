// The runners of the library: one for each tool that runs at the same time.
#ifndef ORLIXMAKE_RUNNER_RUNNER_POOL_H_
#define ORLIXMAKE_RUNNER_RUNNER_POOL_H_

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "runner/single_cmder.h"

namespace orlix {

class RunnerPool {
 public:
  // One runner to begin with; each has its own read buffer and output.
  RunnerPool();

  // Makes room for count runs side by side (at least 1, at most
  // CSingleCmder::kMaxSideBySide) and returns how many there are room for.
  // Called by the thread that drives the runs, between builds.
  size_t Reserve(size_t count);
  size_t size() const { return runners_.size(); }
  // The runner at index; the first serves every run of one tool at a time.
  CSingleCmder& at(size_t index) { return *runners_[index]; }

  // Terminate on every runner. Safe from any thread at any time; nonzero
  // when some runner had a child to end.
  int TerminateAll();
  // EndAbandoned on every runner.
  void EndAbandoned();

 private:
  // Guards the list while Reserve grows it and TerminateAll walks it.
  std::mutex lock_;
  std::vector<std::unique_ptr<CSingleCmder>> runners_;
};

}  // namespace orlix

#endif  // ORLIXMAKE_RUNNER_RUNNER_POOL_H_
