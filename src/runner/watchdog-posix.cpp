#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "runner/process_group.h"
#include "runner/single_cmder.h"
#include "runner/watchdog.h"

namespace orlix {

namespace {

// A registration is a group's number; an unregistration its negation.
using Message = int32_t;
// More groups than the runners can hold, running and abandoned together.
constexpr size_t kMaxGroups = 65536;
constexpr long kPollNanoseconds = 10000000;  // 10 ms

void Pause() {
  timespec pause = {0, kPollNanoseconds};
  nanosleep(&pause, nullptr);
}

// Ends every group of table[0, count): asked first, killed after the delay
// unless nothing of it runs by then. The tools that led them ended with this
// process, and wait to be reaped by whoever takes them: each group stays
// until then, zombies alone, which no signal ends.
void EndGroups(pid_t* table, size_t count) {
  for (size_t i = 0; i < count; ++i) kill(-table[i], SIGTERM);
  for (long waited = 0;; waited += kPollNanoseconds) {
    count = KeepRunningGroups(table, count);
    if (count == 0 || waited >= CSingleCmder::kKillDelayMilliseconds * 1000000L) break;
    Pause();
  }
  for (size_t i = 0; i < count; ++i) kill(-table[i], SIGKILL);
}

// Keeps the groups that socket registers until it closes, then ends them.
// Runs in the child of fork of a process that may have other threads: only
// calls that are safe after such a fork.
[[noreturn]] void Watch(int socket) {
  void* memory = mmap(nullptr, kMaxGroups * sizeof(pid_t), PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  pid_t* table = memory != MAP_FAILED ? static_cast<pid_t*>(memory) : nullptr;
  size_t count = 0;
  for (;;) {
    Message message = 0;
    const ssize_t n = recv(socket, &message, sizeof message, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // every copy of the other end is closed: its process is gone
    if (table == nullptr || n != static_cast<ssize_t>(sizeof message) || message == 0) continue;
    if (message > 0) {
      if (count < kMaxGroups) table[count++] = message;
      continue;
    }
    for (size_t i = 0; i < count; ++i) {
      if (table[i] == -message) {
        table[i] = table[--count];
        break;
      }
    }
  }
  if (table != nullptr) EndGroups(table, count);
  _exit(0);
}

// The watchdog's side, right after fork: default signals but those of a
// terminal, which are not its to obey, a group of its own, so that a
// terminal's signals to this process's group miss it, and no descriptor but
// its end of the socket.
[[noreturn]] void BecomeWatchdog(int socket) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  for (int s = 1; s < NSIG; ++s) {
    const bool ignored = s == SIGINT || s == SIGQUIT || s == SIGHUP || s == SIGPIPE ||
                         s == SIGTSTP || s == SIGTTIN || s == SIGTTOU;
    action.sa_handler = ignored ? SIG_IGN : SIG_DFL;
    sigaction(s, &action, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  setpgid(0, 0);
  if (socket != 3 && dup2(socket, 3) < 0) _exit(1);
  if (syscall(SYS_close_range, 4u, ~0u, 0u) != 0) {
    for (int fd = 4; fd < 65536; ++fd) close(fd);
  }
  for (int fd = 0; fd < 3; ++fd) close(fd);
  Watch(3);
}

std::mutex sharedLock;
std::weak_ptr<Watchdog> shared;

}  // namespace

std::shared_ptr<Watchdog> Watchdog::Shared() {
  std::lock_guard<std::mutex> guard(sharedLock);
  std::shared_ptr<Watchdog> watchdog = shared.lock();
  if (watchdog != nullptr && watchdog->Alive()) return watchdog;
  // Made before the process, so that running out of memory leaves none.
  watchdog.reset(new Watchdog(0, -1));
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return nullptr;
  const pid_t process = fork();
  if (process == 0) BecomeWatchdog(ends[1]);
  close(ends[1]);
  if (process < 0) {
    close(ends[0]);
    return nullptr;
  }
  // An unregistration waits for room, but not for ever.
  const timeval limit = {1, 0};
  setsockopt(ends[0], SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  watchdog->process_ = process;
  watchdog->socket_ = ends[0];
  shared = watchdog;
  return watchdog;
}

Watchdog::~Watchdog() {
  if (socket_ < 0) return;
  close(socket_);
  // It ends at once, unless a child this process forked holds a copy of the
  // socket; then it is left to end with that child rather than hold the
  // unload.
  for (long waited = 0; waited < 2 * CSingleCmder::kKillDelayMilliseconds * 1000000L;
       waited += kPollNanoseconds) {
    const pid_t reaped = waitpid(process_, nullptr, WNOHANG);
    if (reaped != 0 && !(reaped < 0 && errno == EINTR)) return;
    Pause();
  }
}

bool Watchdog::Alive() {
  // Its end of the socket closes with it, whoever reaps it.
  pollfd peer = {socket_, 0, 0};
  return poll(&peer, 1, 0) == 0;
}

void Watchdog::RegisterSelf(int descriptor) {
  const Message message = static_cast<Message>(getpid());
  send(descriptor, &message, sizeof message, MSG_DONTWAIT | MSG_NOSIGNAL);
}

void Watchdog::Unregister(pid_t pid) {
  const Message message = -static_cast<Message>(pid);
  // Blocking, unlike a registration: a group that stayed registered could be
  // another's by the time the watchdog ends it.
  while (send(socket_, &message, sizeof message, MSG_NOSIGNAL) < 0 && errno == EINTR) {
  }
}

}  // namespace orlix
