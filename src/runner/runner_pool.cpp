/*
 * Hands commands to a growing set of runners and returns each result with its tag. A runner moves
 * from idle_ to running_ in Start and back in TakeDone, while runners_ owns it throughout. The
 * pool begins with one runner, so Reserve must come before commands run side by side.
 */
#include "runner/runner_pool.h"

#include <algorithm>
#include <atomic>

namespace orlix {

RunnerPool::RunnerPool() {
  runners_.emplace_back(new CSingleCmder);
  idle_.push_back(runners_.front().get());
}

size_t RunnerPool::Reserve(size_t count) {
  count = std::min(std::max<size_t>(count, 1), CSingleCmder::kMaxSideBySide);
  std::lock_guard<std::mutex> guard(lock_);
  if (runners_.size() >= count) return count;
  while (runners_.size() < count) {
    runners_.emplace_back(new CSingleCmder);
    idle_.insert(idle_.begin(), runners_.back().get());
  }
  running_.reserve(runners_.size());
  tags_.reserve(runners_.size());
  // Once for each size a process reaches: a pool no larger than one before
  // it finds the room made (a host may hold a pool per project).
  static std::atomic<size_t> roomFor{0};
  size_t before = roomFor.load();
  // A failed exchange reloads before. Going from 1 to 4, the winner keeps before at 1 and makes
  // room; if another thread has stored 8, before becomes 8 and the call below is skipped.
  while (count > before && !roomFor.compare_exchange_weak(before, count)) {
  }
  if (count > before) CSingleCmder::MakeRoomFor(count);
  return count;
}

void RunnerPool::Start(const char* commandLine, const char* workingDirectory, const void* tag) {
  // Needs an idle runner: back() on an empty vector is undefined.
  CSingleCmder* runner = idle_.back();
  idle_.pop_back();
  running_.push_back(runner);
  tags_.push_back(tag);
  runner->Start(commandLine, workingDirectory, nullptr);
}

bool RunnerPool::Wait(int timeoutMilliseconds, CommandResult* result, const JobTokens* tokens) {
  if (TakeDone(result)) return true;
  if (running_.empty()) return false;
  CSingleCmder::WaitForAny(running_.data(), running_.size(), timeoutMilliseconds, tokens);
  // Looks again because the wait may also end by timeout or for a token, with no command done.
  return TakeDone(result);
}

bool RunnerPool::TakeDone(CommandResult* result) {
  for (size_t i = 0; i < running_.size(); ++i) {
    CSingleCmder* runner = running_[i];
    if (!runner->Done()) continue;
    result->tag = tags_[i];
    result->output = runner->TakeOutput();
    runner->GetResult(&result->processId, &result->exitCode);
    result->abandoned = runner->Abandoned();
    // Both lists lose the same index, which keeps each tag beside its runner.
    running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(i));
    tags_.erase(tags_.begin() + static_cast<std::ptrdiff_t>(i));
    idle_.push_back(runner);
    return true;
  }
  return false;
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
