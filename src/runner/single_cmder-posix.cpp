#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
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
  // It is reaped only under the lock, so Terminate never signals a pid that
  // may have been reused: until then its pid and its group stay reserved.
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

// Words that a shell runs itself, or that start a compound command: a
// command that begins with one of them needs the shell.
const char* const kShellWords[] = {
    ".",        ":",      "[",     "alias",  "bg",    "break", "case",     "cd",      "command",
    "continue", "do",     "done",  "echo",   "elif",  "else",  "esac",     "eval",    "exec",
    "exit",     "export", "false", "fc",     "fg",    "fi",    "for",      "getopts", "hash",
    "if",       "jobs",   "kill",  "printf", "pwd",   "read",  "readonly", "return",  "set",
    "shift",    "test",   "then",  "times",  "trap",  "true",  "type",     "ulimit",  "umask",
    "unalias",  "unset",  "until", "wait",   "while",
};

// The words of a command line that holds nothing a shell would treat
// specially (quotes, expansions, redirections, operators, globs, an
// assignment before the program, a shell word): splitting it at blanks and
// searching PATH is then all the shell would do, so it can run without one,
// as make runs such commands. False for any other command line.
bool PlainWords(const char* commandLine, std::vector<std::string>* words) {
  static const char kPlain[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-+=./,:@% \t";
  if (std::strspn(commandLine, kPlain) != std::strlen(commandLine)) return false;
  words->clear();
  for (const char* c = commandLine; *c != '\0';) {
    size_t blanks = std::strspn(c, " \t");
    c += blanks;
    size_t length = std::strcspn(c, " \t");
    if (length > 0) words->emplace_back(c, length);
    c += length;
  }
  if (words->empty() || words->front().find('=') != std::string::npos) return false;
  for (const char* word : kShellWords) {
    if (words->front() == word) return false;
  }
  return true;
}

// Where the shell would find program, through PATH of environment (or of
// this process), as os::FindProgram finds it.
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

// Reaps pid, first taking its group from the watchdog: once reaped, the
// group's number may be another's.
int Reap(pid_t pid, Watchdog* watchdog) {
  if (watchdog != nullptr) watchdog->Unregister(pid);
  int status = 0;
  pid_t reaped;
  do {
    reaped = waitpid(pid, &status, 0);
  } while (reaped < 0 && errno == EINTR);
  return reaped > 0 ? status : -1;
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
  int writeEnd;    // the pipe's write end, or -1 for none
  int errorPipe;   // where the child writes errno when it cannot become the tool
  int watchdog;    // where the child registers its group, or -1 for nowhere
  pid_t parent;    // this process
  int closeLimit;  // descriptors below it are closed where close_range is missing
};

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
    // Every descriptor but the standard streams and the error pipe goes;
    // close_range is missing from old kernels, the loop is slow but sure.
    const unsigned errorPipe = static_cast<unsigned>(plan.errorPipe);
    bool closed = errorPipe == 3 || syscall(SYS_close_range, 3u, errorPipe - 1, 0u) == 0;
    closed = closed && syscall(SYS_close_range, errorPipe + 1, ~0u, 0u) == 0;
    for (int fd = 3; !closed && fd < plan.closeLimit; ++fd) {
      if (fd != plan.errorPipe) close(fd);
    }
  }
  if (error == 0 && plan.workingDirectory != nullptr && chdir(plan.workingDirectory) != 0)
    error = errno;
  if (error == 0) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(plan.program, plan.argv, plan.envp);
    error = errno;
  }
  while (write(plan.errorPipe, &error, sizeof error) < 0 && errno == EINTR) {
  }
  _exit(127);
}

// Starts plan's program; 0 with *child set, or the error that kept it from
// starting. vfork keeps a start as cheap as posix_spawn, which cannot ask
// for the parent-death signal.
int Spawn(ChildPlan plan, Watchdog* watchdog, pid_t* child) {
  int errorPipe[2];
  if (pipe2(errorPipe, O_CLOEXEC) != 0) return errno;
  plan.errorPipe = errorPipe[1];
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
  close(errorPipe[1]);

  if (error == 0) {
    int childError = 0;
    ssize_t n;
    do {
      n = read(errorPipe[0], &childError, sizeof childError);
    } while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(sizeof childError)) {
      error = childError != 0 ? childError : ENOEXEC;
      Reap(pid, watchdog);
    }
  }
  close(errorPipe[0]);
  if (error == 0) *child = pid;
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
  // sh would run an empty command and succeed; it starts nothing.
  if (commandLine == nullptr || IsBlank(commandLine)) return EINVAL;
  p.watchdog = Watchdog::Shared();

  // Everything that allocates comes before the pipe, so that running out of
  // memory leaves nothing open.
  std::vector<std::string> words;
  const bool plain = PlainWords(commandLine, &words);
  std::string program;
  std::vector<char*> argv;
  if (plain) {
    // A program that is not found is a failed start, as on Windows.
    program = FindProgram(words.front(), environment, workingDirectory);
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
  }
  char shell[] = "sh";
  char flag[] = "-c";
  char* shellArgv[] = {shell, flag, const_cast<char*>(commandLine), nullptr};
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
  int error = ENOENT;
  Watchdog* watchdog = p.watchdog.get();
  ChildPlan plan = {nullptr,
                    nullptr,
                    envp,
                    workingDirectory,
                    writeEnd,
                    -1,
                    watchdog != nullptr ? watchdog->descriptor() : -1,
                    0,
                    closeLimit};
  if (plain && !program.empty()) {
    plan.program = program.c_str();
    plan.argv = argv.data();
    error = Spawn(plan, watchdog, &child);
  }
  // Everything else, and a file the system cannot start itself (a script
  // without "#!"), goes through the shell.
  if (!plain || error == ENOEXEC) {
    plan.program = "/bin/sh";
    plan.argv = shellArgv;
    error = Spawn(plan, watchdog, &child);
  }
  if (writeEnd >= 0) close(writeEnd);
  if (error != 0) {
    if (readEnd >= 0) close(readEnd);
    return static_cast<uint32_t>(error);
  }

  int childFd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  if (childFd >= 0) fcntl(childFd, F_SETFD, FD_CLOEXEC);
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

uint32_t CSingleCmder::ReapChild() {
  Platform& p = *platform_;
  if (p.child == 0) return exitCode_;
  const int status = Reap(p.child, p.watchdog.get());
  p.child = 0;
  p.childExited = false;
  if (p.childFd >= 0) close(p.childFd);
  p.childFd = -1;
  return status >= 0 ? ExitCodeOf(status) : 1;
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
