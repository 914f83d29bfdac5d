// Nothing a tool starts outlives the process that loaded the library, even
// when that process is killed outright (SIGKILL runs no code of ours): one
// small process per loaded library, started with its first tool, learns of
// that end when the socket between them closes, which the kernel does
// however the process ended, and then ends every process group still
// registered with it (SIGTERM, so that a compiler removes its output, and
// SIGKILL a second later for what is left), ending itself as soon as
// nothing of them runs (the tools that led them, killed with the process,
// may stay zombies until whoever takes them reaps them).
//
// A tool registers its group itself, between vfork and exec, so that
// nothing it starts can escape; the runner unregisters the group just
// before it reaps the group's leader, after which the group's number may
// be reused. POSIX only: on Windows the job that holds each tool is closed,
// and so ended, with the process.
#ifndef ORLIXMAKE_RUNNER_WATCHDOG_H_
#define ORLIXMAKE_RUNNER_WATCHDOG_H_

#include <sys/types.h>

#include <memory>

namespace orlix {

class Watchdog {
 public:
  // The library's watchdog, started when none runs (also when the one
  // before it was ended from outside); null when none can be started, and
  // the tools then run without one.
  static std::shared_ptr<Watchdog> Shared();

  // Ends the watchdog process, once every group is unregistered, and reaps it.
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // What a starting tool hands RegisterSelf.
  int descriptor() const { return socket_; }
  // Registers the process group whose leader is the calling process, which
  // must be the child of vfork about to become the tool: async-signal-safe,
  // and it never blocks (a watchdog that reads nothing loses the group
  // rather than hold the start).
  static void RegisterSelf(int descriptor);
  // Unregisters the group whose leader is pid, before pid is reaped.
  void Unregister(pid_t pid);

 private:
  Watchdog(pid_t process, int socket) : process_(process), socket_(socket) {}
  // Whether the watchdog process still runs.
  bool Alive();

  pid_t process_;
  int socket_;  // this process's end; the watchdog's is its only descriptor
};

}  // namespace orlix

#endif  // ORLIXMAKE_RUNNER_WATCHDOG_H_
