// A runner for the scheduler's suites: it starts no process, and ends the
// commands it was given, at once, in the order the test chooses. A command
// ends only when the scheduler blocks to wait for one (as a tool takes
// time), a terminated one or one that cannot start at the next look.
#ifndef ORLIXMAKE_TESTS_SUPPORT_FAKE_RUNNER_H_
#define ORLIXMAKE_TESTS_SUPPORT_FAKE_RUNNER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "runner/command_runner.h"

namespace orlix {
namespace test {

// A jobserver in the test's hand: how many tokens it holds, and how many
// the build holds.
class FakeTokens : public JobTokens {
 public:
  int free = 0;    // in the jobserver now
  int coming = 0;  // come one by one, each while the build waits for one
  int held = 0;    // taken and not given back
  int mostHeld = 0;

  bool TryTake() override;
  void Give() override;
  intptr_t WaitHandle() const override { return kNoWaitHandle; }
};

class FakeRunner : public CommandRunner {
 public:
  // What a command ends with, by its command line. Unlisted: nothing
  // printed, exit code 0. An empty command line cannot start.
  struct Outcome {
    std::string output;
    uint32_t exitCode = 0;
    bool abandoned = false;  // it outlived its wait (exit code 259)
  };
  std::map<std::string, Outcome> outcomes;
  // Of the running commands, the one that comes first here ends first;
  // those not listed end after them, in the order they started.
  std::vector<std::string> endOrder;
  // Called as each command starts, to do what its tool would do to files.
  std::function<void(const std::string& command)> onStart;
  // A wait that watches FakeTokens returns at once, with nothing ended,
  // while they have a token free or coming (which then is free): a token
  // comes before any tool ends.

  // A scheduler that waits for tokens again and again without taking one
  // would spin: after many such waits in a row, this is set and the waits
  // go on as if no token were watched, so that the run still ends.
  bool spun = false;

  std::vector<std::string> started;  // every command started, in order
  size_t mostAtOnce = 0;             // the most that ran at the same time
  size_t capacity = 256;             // what Reserve grants at most
  int endAbandonedCalls = 0;

  size_t Reserve(size_t count) override;
  void Start(const char* commandLine, const char* workingDirectory, const void* tag) override;
  size_t Running() const override { return running_.size(); }
  bool Wait(int timeoutMilliseconds, CommandResult* result, const JobTokens* tokens) override;
  int TerminateAll() override;
  void EndAbandoned() override { ++endAbandonedCalls; }

 private:
  struct Run {
    std::string command;
    const void* tag;
    bool endsAtOnce;  // terminated, or it could not start
  };
  // The running command that ends next; running_.size() for none.
  size_t Next(bool blocking) const;
  // Whether a wait that watches tokens ends for a token.
  static bool TokenComes(const JobTokens* watched);

  std::vector<Run> running_;  // in the order they started
  int wakesForTokens_ = 0;    // in a row
};

}  // namespace test
}  // namespace orlix

#endif  // ORLIXMAKE_TESTS_SUPPORT_FAKE_RUNNER_H_
