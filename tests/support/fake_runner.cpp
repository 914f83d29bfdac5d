/*
 * Simulates running commands and a jobserver without any process. Start puts a command in
 * running_, Next picks the one to end, and Wait removes it and fills in its result from outcomes.
 * Tokens compete with that: a blocking wait that sees one free returns without ending a command.
 */
#include "tests/support/fake_runner.h"

#include <algorithm>

#include "runner/single_cmder.h"

namespace orlix {
namespace test {

bool FakeTokens::TryTake() {
  if (free == 0) return false;
  --free;
  mostHeld = std::max(mostHeld, ++held);
  return true;
}

void FakeTokens::Give() {
  --held;
  ++free;
}

// Watching has an effect: if none is free, one coming token becomes free, hence the const_cast.
// Null or another kind of JobTokens never ends a wait.
bool FakeRunner::TokenComes(const JobTokens* watched) {
  auto* tokens = const_cast<FakeTokens*>(dynamic_cast<const FakeTokens*>(watched));
  if (tokens == nullptr) return false;
  if (tokens->free == 0 && tokens->coming > 0) {
    --tokens->coming;
    ++tokens->free;
  }
  return tokens->free > 0;
}

// Grants at least 1 if capacity allows: with 256, a count of 0 gives 1 and 300 gives 256.
size_t FakeRunner::Reserve(size_t count) { return std::min(std::max<size_t>(count, 1), capacity); }

void FakeRunner::Start(const char* commandLine, const char*, const void* tag) {
  const std::string command = commandLine != nullptr ? commandLine : "";
  started.push_back(command);
  running_.push_back(Run{command, tag, command.empty()});
  mostAtOnce = std::max(mostAtOnce, running_.size());
  if (onStart && !command.empty()) onStart(command);
}

size_t FakeRunner::Next(bool blocking) const {
  for (size_t i = 0; i < running_.size(); ++i) {
    if (running_[i].endsAtOnce) return i;
  }
  if (!blocking || running_.empty()) return running_.size();
  size_t next = 0;
  // An unlisted command ranks at endOrder.size(), so it never beats this start value, and with
  // none listed the oldest ends. With a, b, c running and endOrder {c, a}, c ends first.
  size_t rank = endOrder.size();
  for (size_t i = 0; i < running_.size(); ++i) {
    const size_t at = static_cast<size_t>(
        std::find(endOrder.begin(), endOrder.end(), running_[i].command) - endOrder.begin());
    if (at < rank) {
      rank = at;
      next = i;
    }
  }
  return next;
}

bool FakeRunner::Wait(int timeoutMilliseconds, CommandResult* result, const JobTokens* tokens) {
  const bool forToken = timeoutMilliseconds != 0 && TokenComes(tokens);
  // A token is taken after the wait it ends; a thousand blocking waits in
  // a row that end for one take none.
  if (timeoutMilliseconds != 0) wakesForTokens_ = forToken ? wakesForTokens_ + 1 : 0;
  if (wakesForTokens_ >= 1000) spun = true;
  const size_t next = Next(timeoutMilliseconds != 0 && (!forToken || spun));
  if (next == running_.size()) return false;
  const Run run = running_[next];
  running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(next));
  const Outcome outcome = outcomes.count(run.command) != 0 ? outcomes.at(run.command) : Outcome();
  result->tag = run.tag;
  result->output = outcome.output;
  result->abandoned = false;
  if (run.command.empty()) {
    result->processId = 0;
    result->exitCode = 22;  // the system's error for a command line of nothing
  } else if (run.endsAtOnce) {
    result->processId = 1000;
    result->exitCode = CSingleCmder::kTerminatedExitCode;
  } else {
    result->processId = 1000;
    result->exitCode = outcome.abandoned ? CSingleCmder::kStillActive : outcome.exitCode;
    result->abandoned = outcome.abandoned;
  }
  return true;
}

int FakeRunner::TerminateAll() {
  // Only marks them; each stays in running_ until a Wait collects it.
  for (Run& run : running_) run.endsAtOnce = true;
  return running_.empty() ? 0 : 1;
}

}  // namespace test
}  // namespace orlix
