// Runs a command line as a windowless child process, captures its standard
// output and standard error through one pipe, and keeps its process id and
// exit code. One runner serves one run at a time; several runners run
// side by side, driven from one thread by WaitForAny.
//
// single_cmder.cpp holds what the OSes share (the run's course and its
// deadlines); single_cmder-posix.cpp and single_cmder-win32.cpp the parts
// that talk to the OS; the build picks one.
#ifndef ORLIXMAKE_RUNNER_SINGLE_CMDER_H_
#define ORLIXMAKE_RUNNER_SINGLE_CMDER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "runner/bounded_output.h"
#include "runner/job_tokens.h"

namespace orlix {

class CSingleCmder {
 public:
  // How long a run waits for a child to end after its output has closed,
  // and how long it goes on reading after the child has ended while some
  // process it left behind keeps the output open.
  static constexpr uint32_t kDefaultWaitMilliseconds = 10000;
  // The exit code reported when the wait runs out (the child keeps running
  // until the build ends, see EndAbandoned).
  static constexpr uint32_t kStillActive = 259;
  // The exit code reported for a child that Terminate ended.
  static const uint32_t kTerminatedExitCode;
  // The exit code reported when memory ran out during a run.
  static const uint32_t kOutOfMemoryExitCode;
  // The exit code reported for a tool whose exit status was lost (on POSIX,
  // taken by a wait of the host's on a kernel that keeps no copy for a
  // pidfd: before Linux 6.15); its output then ends with kStatusLostLine.
  static const uint32_t kStatusLostExitCode;
  static const char kStatusLostLine[];
  // The most output one run keeps (see BoundedOutput).
  static constexpr size_t kDefaultOutputLimit = size_t{64} << 20;
  // The most of a tool's output taken in one read.
  static constexpr size_t kReadBufferSize = 65536;
  // The most runs that WaitForAny drives at once.
  static const size_t kMaxSideBySide;
  // What a build holds open for a while beside its runs (a start's pipes,
  // the jobserver's ends, the watchdog's socket, a file it reads), which
  // MakeRoomFor counts in every room.
  static constexpr size_t kHeldBesideRuns = 16;
  // Makes room in this process's table of descriptors for runs side by
  // side, for descriptors more and for kHeldBesideRuns, beside those open
  // now (counted among the descriptors that are not open, wherever the
  // open ones stand), so that no start has to grow the table: in a process
  // of several threads, growing it waits for every thread to pass a
  // quiescent point, which held one start of a build's first tools for tens
  // of milliseconds. Cheapest while the process has one thread; the table
  // keeps its size. Nothing where the system keeps no such table, or when
  // the room is more than the process may open.
  static void MakeRoomFor(size_t runs, size_t descriptors = 0);
  // How long a terminated tool has to end after the request to end before
  // it is killed: long enough for a compiler to remove its temporary files.
  static constexpr uint32_t kKillDelayMilliseconds = 1000;

  explicit CSingleCmder(uint32_t waitMilliseconds = kDefaultWaitMilliseconds,
                        size_t outputLimit = kDefaultOutputLimit);
  // Ends a child that still runs, and every child that outlived its wait.
  virtual ~CSingleCmder();
  CSingleCmder(const CSingleCmder&) = delete;
  CSingleCmder& operator=(const CSingleCmder&) = delete;

 protected:
  // Receives each error message of the runner; this implementation drops it.
  virtual void OnError(const char* message);

 public:
  // Writes the process id and exit code of the last run.
  virtual void GetResult(uint32_t* processId, uint32_t* exitCode);

  // Runs commandLine in workingDirectory (null: the current one) with
  // environment (a block of NUL-terminated "NAME=value" texts ended by an
  // empty one; null: this process's environment), and blocks until the run
  // is over: Start, then WaitForAny until Done.
  void Run(const char* commandLine, const char* workingDirectory, const char* environment);

  // Starts a run and returns at once. The child gets empty standard input,
  // the pipe as its standard output and error, nothing else of this
  // process's, and is ended with everything it started by Terminate. On
  // POSIX it is also killed when the thread that started it ends, so that
  // no tool outlives a host killed outright.
  //
  // A start that fails, an empty or blank command line included, ends the
  // run at once with process id 0 and the OS's error number as a nonzero
  // exit code. Memory that runs out ends it with kOutOfMemoryExitCode.
  void Start(const char* commandLine, const char* workingDirectory, const char* environment);

  // Whether the run that Start began is over; true before the first Start.
  bool Done() const { return !running_; }

  // Drives the runs of the given runners, which one thread owns, until at
  // least one of them is over or timeoutMilliseconds have passed (negative:
  // no limit). Runners that are already done make it return at once.
  //
  // A run is over when its output has closed and its child has ended.
  // Once the child has ended, its output is read for at most the wait, and
  // not at all after Terminate, so that a process that escaped the run and
  // keeps the pipe (a daemon, a compiler server) holds nothing. A child that
  // closes its output and does not end within the wait is reported as
  // kStillActive and left running until EndAbandoned.
  //
  // tokens, when given, is watched beside the runs: the wait also returns
  // as soon as a token may be there to take (it takes none).
  static void WaitForAny(CSingleCmder* const* runners, size_t count, int timeoutMilliseconds,
                         const JobTokens* tokens = nullptr);

  // The captured output of the last run, valid until the next Start: every
  // byte but NUL bytes, up to the output limit, then its first and last
  // halves with a line between that says how many bytes were left out.
  const std::string& GetOutput() const { return output_.text(); }
  // Whether the last run's output went past the output limit.
  bool OutputCut() const { return output_.dropped() > 0; }
  // The same, handed over: the runner keeps nothing of it.
  std::string TakeOutput() { return output_.Take(); }
  // Whether the last run ended because its child closed its output and did
  // not end within the wait; the child then runs until EndAbandoned.
  bool Abandoned() const { return abandoned_; }

  // Asks the running child and everything it started to end (on POSIX
  // SIGTERM to its process group, then SIGKILL kKillDelayMilliseconds later
  // to what of the group still runs, however soon the child itself ended:
  // the run is over once nothing of the group runs; on Windows the job is
  // terminated at once). Safe
  // from any thread at any time, and never waits; while Start is under way,
  // the child is ended as soon as it has started. Nonzero when a running or
  // starting child was asked to end; 0 when none runs or the request failed.
  int Terminate();

  // Ends and reaps every child that outlived its wait. Called when a build
  // ends; also by the destructor.
  void EndAbandoned();

 private:
  struct Platform;  // the OS's handles: the pipe's read end, the running child

  // The OS's part of Start: makes the pipe, starts the child. Returns 0, or
  // the OS's error number with nothing held.
  uint32_t StartChild(const char* commandLine, const char* workingDirectory,
                      const char* environment);
  // Reads what the pipe holds now, without blocking; closes it at its end.
  void ReadAvailable();
  bool Reading() const;
  // Stops reading: closes the runner's end of the pipe.
  void StopReading();
  // Whether the child has ended, without reaping it.
  bool ChildEnded();
  // Under lock_: asks the child's tree to end, or kills it (force).
  bool SignalChild(bool force);
  // Under lock_: asks the child's tree to end, and kills it
  // kKillDelayMilliseconds later if it has not; the first deadline stands.
  bool EndChild();
  // Under lock_: reaps the ended child, its exit code into *exitCode;
  // false when its exit status was lost (kStatusLostExitCode).
  bool ReapChild(uint32_t* exitCode);
  // Under lock_: gives up on a child that outlived the wait.
  void AbandonChild();
  // Blocks until something of one of the runners may have changed, or a
  // token of tokens (when given) may be there, for at most milliseconds,
  // and marks stirred_ each runner whose pipe or child may have changed.
  // Whether it was a token's wait handle that ended it.
  static bool AwaitEvents(CSingleCmder* const* runners, size_t count, int64_t milliseconds,
                          const JobTokens* tokens);

  // Whether the run must be advanced now: something of it may have changed,
  // a deadline of it has come, or Terminate asked its child to end (whose
  // kill comes by the clock).
  bool MustAdvance(int64_t now);
  // One step of a run: reads, notices the child's end, keeps the deadlines.
  void Advance(int64_t now);
  // When the run needs to be looked at again, at the latest.
  int64_t NextDeadline() const;
  // Ends the run with exitCode.
  void Finish(uint32_t exitCode);
  // Ends a run that cannot go on (memory ran out): kills and reaps the child.
  void FailRun(uint32_t exitCode);
  // Ends a run that is still under way when the runner goes: asks the child
  // to end, kills it after kKillDelayMilliseconds, reaps it.
  void EndRun();
  // Records a start that failed with the OS's error number.
  void FailStart(uint32_t error);

  static int64_t NowMilliseconds();

  uint32_t waitMilliseconds_;
  BoundedOutput output_;
  uint32_t processId_ = 0;
  uint32_t exitCode_ = 0;

  // The course of the run under way, kept by the thread that drives it.
  bool running_ = false;
  bool abandoned_ = false;
  bool childEnded_ = false;
  int64_t childEndedAt_ = 0;
  int64_t outputClosedAt_ = 0;
  // Its pipe or its child may have changed since it was last advanced: a
  // wait over many runs looks at those alone, not at every one of them.
  bool stirred_ = true;

  // Guards the running child's handles in platform_ and the two fields
  // below: held while they are stored, signalled, reaped or released, never
  // while the output is read or the child is waited for.
  std::mutex lock_;
  bool terminated_ = false;  // Terminate asked this run's child to end
  int64_t killAt_ = 0;       // when to kill it if it has not ended; 0: never
  // Start is under way: a child may exist that platform_ does not hold yet.
  bool starting_ = false;
  // A Terminate came meanwhile: Start ends the child as soon as it holds it.
  bool terminateStarted_ = false;

  // This runner's own, made by its first Start: a pool reserves a runner
  // per slot, and a build with nothing to run should not pay for them.
  std::unique_ptr<char[]> readBuffer_;
  std::unique_ptr<Platform> platform_;
};

}  // namespace orlix

#endif  // ORLIXMAKE_RUNNER_SINGLE_CMDER_H_
