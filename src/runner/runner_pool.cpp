#include "runner/runner_pool.h"

#include <algorithm>

namespace orlix {

RunnerPool::RunnerPool() { runners_.emplace_back(new CSingleCmder); }

size_t RunnerPool::Reserve(size_t count) {
  count = std::min(std::max<size_t>(count, 1), CSingleCmder::kMaxSideBySide);
  std::lock_guard<std::mutex> guard(lock_);
  while (runners_.size() < count) runners_.emplace_back(new CSingleCmder);
  return count;
}

int RunnerPool::TerminateAll() {
  std::lock_guard<std::mutex> guard(lock_);
  int terminated = 0;
  for (const std::unique_ptr<CSingleCmder>& runner : runners_) {
    if (runner->Terminate() != 0) terminated = 1;
  }
  return terminated;
}

void RunnerPool::EndAbandoned() {
  for (const std::unique_ptr<CSingleCmder>& runner : runners_) runner->EndAbandoned();
}

}  // namespace orlix
