#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os.h"
#include "runner/process_group.h"
#include "runner/single_cmder.h"
#include "runner/watchdog.h"

extern char** environ;

namespace orlix {

const uint32_t CSingleCmder::kTerminatedExitCode = 128 + SIGKILL;
const uint32_t CSingleCmder::kOutOfMemoryExitCode = ENOMEM;
const uint32_t CSingleCmder::kStatusLostExitCode = ECHILD;
const size_t CSingleCmder::kMaxSideBySide = 256;

namespace {

// Reads per step of one run, so that a tool that writes without pause
// cannot keep the other runs waiting.
constexpr int kReadsPerStep = 64;
// How often the end of a child is looked for where the kernel cannot
// signal it through a descriptor.
constexpr int kChildPollMilliseconds = 10;

}  // namespace

struct CSingleCmder::Platform {
  int readEnd = -1;  // non-blocking
  // The running child, which is also the leader of its own process group.
  // The runner reaps it only under the lock, so that Terminate signals no
  // pid that the runner let go; a host that ignores SIGCHLD, or reaps every
  // child, may take it first, and its number is then kept only while
  // something of its group runs.
  pid_t child = 0;
  int childFd = -1;  // a pidfd of the child, where the kernel offers one
  // The child has ended, and is kept unreaped while what it left of its
  // group, once asked to end, may still run.
  bool childExited = false;
  // Children that outlived the wait; ended when the build ends.
  std::vector<pid_t> abandoned;
  // Ends the groups of this runner's children if this process dies; null
  // when none could be started.
  std::shared_ptr<Watchdog> watchdog;
};

namespace {

// Where program is found, through PATH of environment (or of this
// process), as os::FindProgram finds it.
std::string FindProgram(const std::string& program, const char* environment,
                        const char* workingDirectory) {
  const char* path = nullptr;
  if (environment == nullptr) {
    path = std::getenv("PATH");
  } else {
    for (const char* entry = environment; *entry != '\0'; entry += std::strlen(entry) + 1) {
      if (std::strncmp(entry, "PATH=", 5) == 0) path = entry + 5;
    }
  }
  return os::FindProgram(program, path != nullptr ? path : "/usr/bin:/bin",
                         workingDirectory != nullptr ? workingDirectory : "");
}

bool IsBlank(const char* text) {
  for (; *text != '\0'; ++text) {
    if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r') return false;
  }
  return true;
}

// Splits a block of "NAME=value\0" texts ended by an empty text.
std::vector<char*> EnvironmentFromBlock(const char* block) {
  std::vector<char*> env;
  for (const char* entry = block; *entry != '\0'; entry += std::strlen(entry) + 1) {
    env.push_back(const_cast<char*>(entry));
  }
  env.push_back(nullptr);
  return env;
}

uint32_t ExitCodeOf(int status) {
  if (WIFEXITED(status)) return static_cast<uint32_t>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return 128 + static_cast<uint32_t>(WTERMSIG(status));
  return 1;
}

// What the kernel tells of a process through its pidfd (from Linux 6.13;
// the exit status from 6.15 on, kept once the process is reaped by anyone).
// Laid out as the kernel's ABI has it: the headers of older systems lack it.
struct PidfdInfo {
  uint64_t mask;
  uint64_t cgroupid;
  uint32_t pid, tgid, ppid, ruid, rgid, euid, egid, suid, sgid, fsuid, fsgid;
  int32_t exitCode;  // a wait status
  uint32_t coredumpMask;
  uint32_t spare;
};
constexpr unsigned long kPidfdGetInfo = _IOWR(0xFF, 11, PidfdInfo);
constexpr uint64_t kPidfdInfoExit = uint64_t{1} << 3;

// Takes the exit status of the ended child pid (of pidfd, or -1 for none)
// into *status, in a way the host's handling of SIGCHLD cannot steal: a
// host that ignores it has the kernel reap the child at once, and one that
// reaps every child (waitpid(-1)) may come first; the kernel still tells
// the pidfd's status. False when it is lost: an old kernel, and no pidfd.
bool TakeStatus(pid_t pid, int pidfd, int* status) {
  if (pidfd >= 0) {
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    int taken;
    do {
      taken = waitid(P_PIDFD, static_cast<id_t>(pidfd), &info, WEXITED);
    } while (taken < 0 && errno == EINTR);
    if (taken == 0) {
      *status = info.si_code == CLD_EXITED ? W_EXITCODE(info.si_status, 0) : info.si_status;
      return true;
    }
    PidfdInfo told;
    std::memset(&told, 0, sizeof told);
    told.mask = kPidfdInfoExit;
    if (ioctl(pidfd, kPidfdGetInfo, &told) == 0 && (told.mask & kPidfdInfoExit) != 0) {
      *status = told.exitCode;
      return true;
    }
    return false;
  }
  pid_t reaped;
  do {
    reaped = waitpid(pid, status, 0);
  } while (reaped < 0 && errno == EINTR);
  return reaped > 0;
}

// Reaps pid, first taking its group from the watchdog: once reaped, the
// group's number may be another's.
void Reap(pid_t pid, Watchdog* watchdog) {
  if (watchdog != nullptr) watchdog->Unregister(pid);
  int status;
  TakeStatus(pid, -1, &status);
}

// Whether pid has ended, without reaping it.
bool Ended(pid_t pid) {
  siginfo_t info;
  info.si_pid = 0;
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
    return errno != EINTR;
  return info.si_pid != 0;
}

// Reaps the children that have ended and keeps the others; with
// wholeGroups, also those in whose groups a process still runs (kept
// unreaped, so that each group's number stays its own).
void ReapEnded(std::vector<pid_t>* children, Watchdog* watchdog, bool wholeGroups = false) {
  children->erase(std::remove_if(children->begin(), children->end(),
                                 [watchdog, wholeGroups](pid_t pid) {
                                   if (!Ended(pid) || (wholeGroups && GroupRuns(pid))) return false;
                                   Reap(pid, watchdog);
                                   return true;
                                 }),
                  children->end());
}

// Moves fd to a number of 3 or more, so that placing the standard streams
// cannot overwrite it.
int AboveStandardStreams(int fd) { return fd >= 3 ? fd : fcntl(fd, F_DUPFD, 3); }

// What a child needs to become the tool, all prepared before it exists:
// between vfork and exec nothing may allocate or take a lock.
struct ChildPlan {
  const char* program;
  char* const* argv;
  char* const* envp;
  const char* workingDirectory;
  int writeEnd;  // the pipe's write end, or -1 for none
  // Where the child sends its pidfd, and errno when it cannot become the tool.
  int channel;
  int watchdog;    // where the child registers its group, or -1 for nowhere
  pid_t parent;    // this process
  int closeLimit;  // descriptors below it are closed where close_range is missing
};

// The int of the message that carries the child's pidfd; any other is the
// errno that kept the child from becoming the tool.
constexpr int kPidfdMessage = -1;

// A message between a starting child and the runner: an int, and room for
// one descriptor beside it. Built on the stack: the child may not allocate.
struct ChannelMessage {
  int value = 0;
  iovec data;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  msghdr message;

  ChannelMessage() {
    data = {&value, sizeof value};
    std::memset(&message, 0, sizeof message);
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
  }
};

// Sends a pidfd of the calling process through channel, where the kernel
// offers one: made by the child itself, it surely names the child, while
// one the runner made after the start could come after a host that reaps
// every child took this one, its number free for another process.
// Async-signal-safe.
void SendPidfd(int channel) {
  const int self = static_cast<int>(syscall(SYS_pidfd_open, getpid(), 0u));
  if (self < 0) return;
  ChannelMessage m;
  m.value = kPidfdMessage;
  cmsghdr* header = CMSG_FIRSTHDR(&m.message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof self);
  std::memcpy(CMSG_DATA(header), &self, sizeof self);
  while (sendmsg(channel, &m.message, MSG_NOSIGNAL) < 0 && errno == EINTR) {
  }
  close(self);
}

// Reads what the child of a start sent through channel until the child
// execs or ends: its pidfd into *pidfd (-1 when none came), and the errno
// that kept it from becoming the tool (0 when it did).
int ReceiveFromChild(int channel, int* pidfd) {
  *pidfd = -1;
  int error = 0;
  for (;;) {
    ChannelMessage m;
    const ssize_t n = recvmsg(channel, &m.message, MSG_CMSG_CLOEXEC);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return error;  // closed by the exec, or the child's end
    const cmsghdr* header = CMSG_FIRSTHDR(&m.message);
    if (header != nullptr && header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS) {
      std::memcpy(pidfd, CMSG_DATA(header), sizeof *pidfd);
    } else if (n == static_cast<ssize_t>(sizeof m.value) && m.value != kPidfdMessage) {
      // A pidfd that the kernel could not hand over (this process at its
      // descriptor limit) is no failed start: the tool runs, without one.
      error = m.value > 0 ? m.value : ENOEXEC;
    }
  }
}

// The child's side of a start. It gets default signal dispositions, no
// blocked signal, SIGKILL when the thread that started it ends, a process
// group of its own that the watchdog ends if this process dies, empty
// standard input, the pipe as its standard output
// and error (or /dev/null without a pipe), and no other descriptor.
[[noreturn]] void BecomeTool(const ChildPlan& plan) {
  struct sigaction byDefault;
  std::memset(&byDefault, 0, sizeof byDefault);
  byDefault.sa_handler = SIG_DFL;
  for (int s = 1; s < NSIG; ++s) sigaction(s, &byDefault, nullptr);
  int error = 0;
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != plan.parent) error = ESRCH;
  if (error == 0 && setpgid(0, 0) != 0) error = errno;
  // Before exec: whatever the tool starts is in a group the watchdog knows.
  if (error == 0 && plan.watchdog >= 0) Watchdog::RegisterSelf(plan.watchdog);
  int input = error == 0 ? open("/dev/null", O_RDWR) : -1;
  if (error == 0 && input < 0) error = errno;
  int output = plan.writeEnd >= 0 ? plan.writeEnd : input;
  if (error == 0) {
    input = AboveStandardStreams(input);
    output = AboveStandardStreams(output);
    if (input < 0 || output < 0 || dup2(input, 0) < 0 || dup2(output, 1) < 0 || dup2(1, 2) < 0)
      error = errno;
  }
  if (error == 0) {
    // Every descriptor but the standard streams and the channel goes;
    // close_range is missing from old kernels, the loop is slow but sure.
    const unsigned channel = static_cast<unsigned>(plan.channel);
    bool closed = channel == 3 || syscall(SYS_close_range, 3u, channel - 1, 0u) == 0;
    closed = closed && syscall(SYS_close_range, channel + 1, ~0u, 0u) == 0;
    for (int fd = 3; !closed && fd < plan.closeLimit; ++fd) {
      if (fd != plan.channel) close(fd);
    }
  }
  if (error == 0 && plan.workingDirectory != nullptr && chdir(plan.workingDirectory) != 0)
    error = errno;
  if (error == 0) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    SendPidfd(plan.channel);
    execve(plan.program, plan.argv, plan.envp);
    error = errno;
  }
  while (write(plan.channel, &error, sizeof error) < 0 && errno == EINTR) {
  }
  _exit(127);
}

// Starts plan's program; 0 with *child and *pidfd set (-1 where the kernel
// offers no pidfd), or the error that kept it from starting. vfork keeps a
// start as cheap as posix_spawn, which cannot ask for the parent-death
// signal.
int Spawn(ChildPlan plan, Watchdog* watchdog, pid_t* child, int* pidfd) {
  int channel[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, channel) != 0) return errno;
  plan.channel = channel[1];
  plan.parent = getpid();

  // No signal handler of the host may run in the child, which shares this
  // thread's memory until it execs.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  pid_t pid = vfork();
  if (pid == 0) BecomeTool(plan);
  int error = pid < 0 ? errno : 0;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  close(channel[1]);

  int received = -1;
  if (error == 0) {
    error = ReceiveFromChild(channel[0], &received);
    if (error != 0) {
      if (received >= 0) close(received);
      Reap(pid, watchdog);
    }
  }
  close(channel[0]);
  if (error == 0) {
    *child = pid;
    *pidfd = received;
  }
  return error;
}

int DescriptorLimit() {
  rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 65536;
  return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
}

// Waits for every pid's group, asked to end, to end for at most
// milliseconds, reaping each pid once nothing of its group runs; whether
// all did.
bool AwaitAll(std::vector<pid_t>* pids, Watchdog* watchdog, int milliseconds) {
  for (int waited = 0;; waited += kChildPollMilliseconds) {
    ReapEnded(pids, watchdog, true);
    if (pids->empty()) return true;
    if (waited >= milliseconds) return false;
    timespec pause = {0, kChildPollMilliseconds * 1000000L};
    nanosleep(&pause, nullptr);
  }
}

// The count-th descriptor (from 1) that is not open, counting up from
// lowest, which is counted as not open (it is the caller's, to be closed);
// -1 when there are not so many below limit, or the system does not say.
int NthClosedDescriptor(int lowest, size_t count, int limit) {
  if (--count == 0) return lowest;
  std::vector<pollfd> window;
  for (int from = lowest + 1; from < limit;) {
    // A descriptor that is not open polls as POLLNVAL: one call tells a
    // window as wide as what is still to be found.
    window.assign(std::min(count, static_cast<size_t>(limit - from)), pollfd{});
    for (size_t i = 0; i < window.size(); ++i) window[i].fd = from + static_cast<int>(i);
    if (poll(window.data(), window.size(), 0) < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    for (const pollfd& p : window) {
      if ((p.revents & POLLNVAL) != 0 && --count == 0) return p.fd;
    }
    from += static_cast<int>(window.size());
  }
  return -1;
}

}  // namespace

void CSingleCmder::MakeRoomFor(size_t runs, size_t descriptors) {
  // A run holds its output pipe and its process's descriptor.
  constexpr size_t kHeldByRun = 2;
  const int lowest = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (lowest < 0) return;
  // New descriptors take the lowest that are not open: the room is counted
  // among those, whatever a parent left open above the lowest (a shell's
  // descriptors high up, a block of them with a few free below).
  const int top = NthClosedDescriptor(lowest, runs * kHeldByRun + descriptors + kHeldBesideRuns,
                                      DescriptorLimit());
  if (top > lowest) {
    const int far = fcntl(lowest, F_DUPFD_CLOEXEC, top);
    if (far >= 0) close(far);
  }
  close(lowest);
}

CSingleCmder::CSingleCmder(uint32_t waitMilliseconds, size_t outputLimit)
    : waitMilliseconds_(waitMilliseconds), output_(outputLimit), platform_(new Platform) {}

CSingleCmder::~CSingleCmder() {
  EndRun();
  EndAbandoned();
}

uint32_t CSingleCmder::StartChild(const char* commandLine, const char* workingDirectory,
                                  const char* environment) {
  Platform& p = *platform_;
  ReapEnded(&p.abandoned, p.watchdog.get());
  if (commandLine == nullptr || IsBlank(commandLine)) return EINVAL;
  p.watchdog = Watchdog::Shared();

  // Everything that allocates comes before the pipe, so that running out of
  // memory leaves nothing open. No shell reads the command: its words are
  // split as the C runtime splits them on Windows, and ";", "|", "$", "`"
  // or "*" in them are the tool's own characters.
  std::vector<std::string> words = os::SplitCommandLine(commandLine);
  if (words.empty()) return EINVAL;
  // A program that is not found is a failed start, as on Windows.
  const std::string program = FindProgram(words.front(), environment, workingDirectory);
  if (program.empty()) return ENOENT;
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);
  // A file that the system cannot start itself (a script without "#!") is
  // a script of the shell, as execvp takes it: sh reads the file, not the
  // command.
  char shell[] = "/bin/sh";
  std::vector<char*> scriptArgv = {shell, const_cast<char*>(program.c_str())};
  scriptArgv.insert(scriptArgv.end(), argv.begin() + 1, argv.end());
  std::vector<char*> env;
  if (environment != nullptr) env = EnvironmentFromBlock(environment);
  char* const* envp = environment != nullptr ? env.data() : environ;
  const int closeLimit = DescriptorLimit();

  int pipeEnds[2];
  int readEnd = -1, writeEnd = -1;
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    OnError("Stdout pipe creation failed\n");
  } else {
    readEnd = pipeEnds[0];
    writeEnd = pipeEnds[1];
    fcntl(readEnd, F_SETFL, fcntl(readEnd, F_GETFL) | O_NONBLOCK);
  }

  pid_t child = 0;
  int childFd = -1;
  Watchdog* watchdog = p.watchdog.get();
  ChildPlan plan = {program.c_str(),
                    argv.data(),
                    envp,
                    workingDirectory,
                    writeEnd,
                    -1,
                    watchdog != nullptr ? watchdog->descriptor() : -1,
                    0,
                    closeLimit};
  int error = Spawn(plan, watchdog, &child, &childFd);
  if (error == ENOEXEC) {
    plan.program = shell;
    plan.argv = scriptArgv.data();
    error = Spawn(plan, watchdog, &child, &childFd);
  }
  if (writeEnd >= 0) close(writeEnd);
  if (error != 0) {
    if (readEnd >= 0) close(readEnd);
    return static_cast<uint32_t>(error);
  }

  {
    std::lock_guard<std::mutex> guard(lock_);
    p.child = child;
    p.childFd = childFd;
  }
  p.readEnd = readEnd;
  processId_ = static_cast<uint32_t>(child);
  return 0;
}

bool CSingleCmder::Reading() const { return platform_->readEnd >= 0; }

void CSingleCmder::ReadAvailable() {
  Platform& p = *platform_;
  for (int i = 0; i < kReadsPerStep && p.readEnd >= 0; ++i) {
    ssize_t n = read(p.readEnd, readBuffer_.get(), kReadBufferSize);
    if (n > 0) {
      output_.Append(readBuffer_.get(), static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return;
    } else {
      StopReading();  // every writer has closed it, or it failed
    }
  }
}

void CSingleCmder::StopReading() {
  Platform& p = *platform_;
  if (p.readEnd >= 0) close(p.readEnd);
  p.readEnd = -1;
}

bool CSingleCmder::ChildEnded() {
  Platform& p = *platform_;
  if (p.child == 0) return true;
  if (!p.childExited) {
    pollfd ended = {p.childFd, POLLIN, 0};
    p.childExited = p.childFd >= 0 ? poll(&ended, 1, 0) > 0 : Ended(p.child);
    if (!p.childExited) return false;
  }
  // A tool asked to end has ended once nothing of its group runs: what it
  // started and left (a process that ignores SIGTERM) goes with the kill
  // that follows, however soon the tool itself ended. Once the kill is
  // sent, nothing more is waited for (a process stuck in the kernel may
  // take its time to go). Looked at without the lock, which Terminate
  // takes: the unreaped tool keeps its group's number its own meanwhile.
  bool killComing;
  {
    std::lock_guard<std::mutex> guard(lock_);
    killComing = terminated_ && killAt_ != 0;
  }
  return !killComing || !GroupRuns(p.child);
}

bool CSingleCmder::SignalChild(bool force) {
  const pid_t child = platform_->child;
  return child != 0 && kill(-child, force ? SIGKILL : SIGTERM) == 0;
}

bool CSingleCmder::ReapChild(uint32_t* exitCode) {
  Platform& p = *platform_;
  if (p.child == 0) {
    *exitCode = exitCode_;
    return true;
  }
  if (p.watchdog != nullptr) p.watchdog->Unregister(p.child);
  int status = 0;
  const bool taken = TakeStatus(p.child, p.childFd, &status);
  p.child = 0;
  p.childExited = false;
  if (p.childFd >= 0) close(p.childFd);
  p.childFd = -1;
  *exitCode = taken ? ExitCodeOf(status) : kStatusLostExitCode;
  return taken;
}

void CSingleCmder::AbandonChild() {
  Platform& p = *platform_;
  p.abandoned.push_back(p.child);
  p.child = 0;
  p.childExited = false;
  if (p.childFd >= 0) close(p.childFd);
  p.childFd = -1;
}

void CSingleCmder::EndAbandoned() {
  std::vector<pid_t> ending;
  ending.swap(platform_->abandoned);
  Watchdog* watchdog = platform_->watchdog.get();
  // Each group is asked to end, its tool ended or not: one that ended since
  // it was abandoned may have left what it started running.
  for (pid_t pid : ending) kill(-pid, SIGTERM);
  if (AwaitAll(&ending, watchdog, kKillDelayMilliseconds)) return;
  for (pid_t pid : ending) {
    kill(-pid, SIGKILL);
    Reap(pid, watchdog);
  }
}

bool CSingleCmder::AwaitEvents(CSingleCmder* const* runners, size_t count, int64_t milliseconds,
                               const JobTokens* tokens) {
  std::vector<pollfd> events;
  std::vector<CSingleCmder*> owners;  // of each event: its runner, null for the token
  events.reserve(2 * count + 1);
  owners.reserve(2 * count + 1);
  const intptr_t tokenHandle = tokens != nullptr ? tokens->WaitHandle() : JobTokens::kNoWaitHandle;
  if (tokenHandle != JobTokens::kNoWaitHandle) {
    events.push_back({static_cast<int>(tokenHandle), POLLIN, 0});
    owners.push_back(nullptr);
  }
  for (size_t i = 0; i < count; ++i) {
    CSingleCmder* r = runners[i];
    const Platform& p = *r->platform_;
    if (!r->running_) continue;
    if (p.readEnd >= 0) {
      events.push_back({p.readEnd, POLLIN, 0});
      owners.push_back(r);
    }
    if (r->childEnded_) continue;
    if (p.childFd >= 0 && !p.childExited) {
      events.push_back({p.childFd, POLLIN, 0});
      owners.push_back(r);
    } else {
      // A child without a descriptor of its own, and the group that an
      // ended child left, are looked at on every wake.
      milliseconds = std::min<int64_t>(milliseconds, kChildPollMilliseconds);
      r->stirred_ = true;
    }
  }
  while (poll(events.data(), events.size(), static_cast<int>(milliseconds)) < 0 && errno == EINTR) {
  }
  for (size_t e = 0; e < events.size(); ++e) {
    if (events[e].revents != 0 && owners[e] != nullptr) owners[e]->stirred_ = true;
  }
  return tokenHandle != JobTokens::kNoWaitHandle && events.front().revents != 0;
}

}  // namespace orlix
