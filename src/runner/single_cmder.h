// Runs one command line at a time as a windowless child process, captures its
// standard output and standard error through one pipe, and keeps its process
// id and exit code.
//
// single_cmder-posix.cpp and single_cmder-win32.cpp implement the parts that
// talk to the OS; the build picks one.
#ifndef ORLIXMAKE_RUNNER_SINGLE_CMDER_H_
#define ORLIXMAKE_RUNNER_SINGLE_CMDER_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace orlix {

class CSingleCmder {
 public:
  // How long Run waits for a child to end after its output has closed.
  static constexpr uint32_t kDefaultWaitMilliseconds = 10000;
  // The exit code reported when the wait runs out (the child keeps running).
  static constexpr uint32_t kStillActive = 259;
  // The exit code reported for a child that Terminate ended.
  static const uint32_t kTerminatedExitCode;

  explicit CSingleCmder(uint32_t waitMilliseconds = kDefaultWaitMilliseconds);
  // Ends a child that still runs.
  virtual ~CSingleCmder();
  CSingleCmder(const CSingleCmder&) = delete;
  CSingleCmder& operator=(const CSingleCmder&) = delete;

 protected:
  // Reads the pipe into the captured output until every writer has closed
  // it, then closes the runner's end. Called by Run only.
  virtual void ReadOutput();
  // Receives each error message of the runner; this implementation drops it.
  virtual void OnError(const char* message);

 public:
  // Writes the process id and exit code of the last run.
  virtual void GetResult(uint32_t* processId, uint32_t* exitCode);

  // Runs commandLine in workingDirectory (null: the current one) with
  // environment (a block of NUL-terminated "NAME=value" texts ended by an
  // empty one; null: this process's environment), and blocks until its output
  // has closed and it has ended, or the wait after the output ran out.
  //
  // A child that starts leaves its own process id and exit code (128 + the
  // signal for one ended by a signal on POSIX). A start that fails, an empty
  // or blank command line included, leaves process id 0 and the OS's error
  // number as a nonzero exit code. Output never holds a NUL byte: the NUL
  // bytes the child writes are dropped, every other byte is kept.
  // Not reentrant: one run at a time in the whole library.
  void Run(const char* commandLine, const char* workingDirectory, const char* environment);

  // The captured output of the last run, valid until the next Run.
  const std::string& GetOutput() const { return output_; }

  // Ends the running child and everything it started. Safe from any thread at
  // any time. Nonzero when a running child was terminated; 0 when none runs
  // or the termination failed.
  int Terminate();

 protected:
  // Appends one read's bytes to the captured output without their NULs.
  void AppendOutput(const char* data, size_t size);
  // Records a start that failed with the OS's error number.
  void FailStart(uint32_t error);

  // One read is at most this many bytes, through one buffer shared by all
  // runners.
  static constexpr size_t kReadSize = 512;
  static char readBuffer_[4096];

 private:
  struct Platform;  // the OS's handles: the pipe's read end, the running child

  uint32_t waitMilliseconds_;
  std::string output_;
  uint32_t processId_ = 0;
  uint32_t exitCode_ = 0;
  // Guards the running child's handles in platform_: held while they are
  // stored, released or terminated, never while the output is read or the
  // child is waited for.
  std::mutex lock_;
  std::unique_ptr<Platform> platform_;
};

}  // namespace orlix

#endif  // ORLIXMAKE_RUNNER_SINGLE_CMDER_H_
