// What the scheduler of a build runs its tools through: start a command,
// wait for any to end, terminate them all. RunnerPool runs them as real
// processes side by side; the suites put a runner in its place that ends
// commands in the order a test chooses, at once.
//
// A command is known by the tag its caller gives, handed back with its
// result, so that one runner can serve the steps of several builds.
#ifndef ORLIXMAKE_RUNNER_COMMAND_RUNNER_H_
#define ORLIXMAKE_RUNNER_COMMAND_RUNNER_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "runner/job_tokens.h"

namespace orlix {

// What a command left when it ended.
struct CommandResult {
  const void* tag = nullptr;  // what Start was given
  std::string output;         // its standard output and error, bounded
  uint32_t processId = 0;     // 0 when it did not start
  uint32_t exitCode = 0;      // nonzero for a failed start or a terminated tool
  // The tool closed its output and did not end within the wait: it still
  // runs (exitCode says so) until EndAbandoned ends it.
  bool abandoned = false;
};

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;

  // Makes room for count commands at once (at least 1, at most what the
  // runner can run side by side) and returns how many there are room for.
  // Called between builds, by the thread that drives the commands.
  virtual size_t Reserve(size_t count) = 0;

  // Starts commandLine in workingDirectory (null: the current one) with this
  // process's environment; fewer than Reserve's answer may be running. A
  // command that cannot start has ended at once: the next Wait hands it back
  // with process id 0 and the system's error number as its exit code.
  virtual void Start(const char* commandLine, const char* workingDirectory, const void* tag) = 0;

  // How many started commands Wait has not handed back yet.
  virtual size_t Running() const = 0;

  // Waits at most timeoutMilliseconds (negative: no limit; 0: looks only)
  // until a started command has ended, and hands it back in *result; of
  // several that have ended, the one started first. False when none ended
  // in time, and at once when none runs. tokens, when not null, is watched
  // too: false as soon as a token may be there to take.
  virtual bool Wait(int timeoutMilliseconds, CommandResult* result, const JobTokens* tokens) = 0;

  // Asks every running command, and everything it started, to end. Safe
  // from any thread at any time, and never waits: the commands are handed
  // back by Wait as they end. Nonzero when some command was running.
  virtual int TerminateAll() = 0;

  // Ends every command that was handed back as abandoned, and everything it
  // started, and waits until they have ended.
  virtual void EndAbandoned() = 0;
};

}  // namespace orlix

#endif  // ORLIXMAKE_RUNNER_COMMAND_RUNNER_H_
