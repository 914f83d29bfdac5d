// make's jobserver, as a build takes its tokens: on POSIX a pipe whose
// descriptors the host inherited, or a named pipe; on Windows a named
// semaphore. job_server-posix.cpp and job_server-win32.cpp hold the parts
// that talk to the OS; the build picks one.
#ifndef ORLIXMAKE_RUNNER_JOB_SERVER_H_
#define ORLIXMAKE_RUNNER_JOB_SERVER_H_

#include <cstdint>
#include <memory>
#include <string>

#include "runner/job_tokens.h"

namespace orlix {

class JobServer : public JobTokens {
 public:
  // The jobserver that auth names, as make's "--jobserver-auth=" gives it:
  // "R,W" (two open descriptors of one pipe, its read end and its write
  // end) or "fifo:PATH" (a named pipe) on POSIX, a semaphore's name on
  // Windows. Null when it is none this process can use: a descriptor that
  // is closed, negative, no pipe or open the wrong way, two pipes, a path
  // that is missing or no named pipe, a semaphore that cannot be opened,
  // text of another form. The host's descriptors stay as they are: the
  // pipe is read and written through descriptions of this object's own,
  // which no tool inherits.
  static std::unique_ptr<JobServer> Open(const std::string& auth);
  // Gives back every token still held.
  ~JobServer() override;
  JobServer(const JobServer&) = delete;
  JobServer& operator=(const JobServer&) = delete;

  // A pipe that can no longer be read (its writers gone, an error) hands
  // out nothing from then on, and is no longer waited for.
  bool TryTake() override;
  void Give() override;
  intptr_t WaitHandle() const override;

 private:
  struct Platform;  // the OS's handles, and the tokens held
  explicit JobServer(std::unique_ptr<Platform> platform);

  std::unique_ptr<Platform> platform_;
};

}  // namespace orlix

#endif  // ORLIXMAKE_RUNNER_JOB_SERVER_H_
