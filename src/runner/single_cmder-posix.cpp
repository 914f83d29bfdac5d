#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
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

#include "runner/single_cmder.h"

extern char** environ;

namespace orlix {

const uint32_t CSingleCmder::kTerminatedExitCode = 128 + SIGKILL;

struct CSingleCmder::Platform {
  int readEnd = -1;
  // The running child, which is also the leader of its own process group.
  // It is reaped only under the lock, so Terminate never signals a pid that
  // may have been reused.
  pid_t child = 0;
  int childFd = -1;  // a pidfd of the child, where the kernel offers one
  // Children that outlived the wait; reaped once they end.
  std::vector<pid_t> abandoned;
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

// Where the shell would find program: as it is when it holds a "/", else in
// the first directory of PATH (of environment, or of this process) that has
// an executable file of that name, a relative directory taken from the
// working directory, where the shell would run. Empty when there is none.
std::string FindProgram(const std::string& program, const char* environment,
                        const char* workingDirectory) {
  if (program.find('/') != std::string::npos) return program;
  const char* path = nullptr;
  if (environment == nullptr) {
    path = std::getenv("PATH");
  } else {
    for (const char* entry = environment; *entry != '\0'; entry += std::strlen(entry) + 1) {
      if (std::strncmp(entry, "PATH=", 5) == 0) path = entry + 5;
    }
  }
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (size_t begin = 0; begin <= dirs.size();) {
    size_t end = dirs.find(':', begin);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate =
        (end == begin ? std::string(".") : dirs.substr(begin, end - begin)) + "/" + program;
    std::string seen = candidate[0] != '/' && workingDirectory != nullptr
                           ? std::string(workingDirectory) + "/" + candidate
                           : candidate;
    struct stat st;
    if (stat(seen.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(seen.c_str(), X_OK) == 0)
      return candidate;
    begin = end + 1;
  }
  return std::string();
}

bool IsBlank(const char* text) {
  for (; *text != '\0'; ++text) {
    if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r') return false;
  }
  return true;
}

int64_t NowMilliseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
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

// Waits until the child has ended, without reaping it, for at most
// milliseconds. No signal handler and no alarm: the host owns its signals.
bool WaitForEnd(pid_t child, int childFd, uint32_t milliseconds) {
  const int64_t deadline = NowMilliseconds() + milliseconds;
  if (childFd >= 0) {
    for (;;) {
      int64_t left = std::max<int64_t>(0, deadline - NowMilliseconds());
      pollfd p = {childFd, POLLIN, 0};
      int n = poll(&p, 1, static_cast<int>(left));
      if (n > 0) return true;
      if (n == 0) return false;
      if (errno != EINTR) break;  // fall back to polling the process
    }
  }
  int64_t pause = 1;
  for (;;) {
    siginfo_t info;
    info.si_pid = 0;
    if (waitid(P_PID, child, &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      if (errno == EINTR) continue;
      return true;  // nothing left to wait for
    }
    if (info.si_pid != 0) return true;
    int64_t left = deadline - NowMilliseconds();
    if (left <= 0) return false;
    pause = std::min({pause * 2, int64_t{50}, left});
    timespec t = {0, static_cast<long>(pause * 1000000)};
    nanosleep(&t, nullptr);
  }
}

uint32_t ExitCodeOf(int status) {
  if (WIFEXITED(status)) return static_cast<uint32_t>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return 128 + static_cast<uint32_t>(WTERMSIG(status));
  return 1;
}

void ReapEnded(std::vector<pid_t>* children) {
  children->erase(std::remove_if(children->begin(), children->end(),
                                 [](pid_t pid) {
                                   int status;
                                   return waitpid(pid, &status, WNOHANG) != 0;
                                 }),
                  children->end());
}

// The child starts with empty standard input, the pipe's write end as its
// standard output and error (or /dev/null without a pipe), no other
// descriptor, default signal dispositions, no blocked signal, and a process
// group of its own so that Terminate reaches everything it starts.
int Spawn(const char* program, char* const* argv, const char* workingDirectory,
          const char* environment, int writeEnd, pid_t* child) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (int error = posix_spawn_file_actions_init(&actions)) return error;
  if (int error = posix_spawnattr_init(&attributes)) {
    posix_spawn_file_actions_destroy(&actions);
    return error;
  }
  int error = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (writeEnd >= 0) {
    if (!error) error = posix_spawn_file_actions_adddup2(&actions, writeEnd, 1);
  } else {
    if (!error) error = posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  if (!error) error = posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (!error) error = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!error && workingDirectory != nullptr)
    error = posix_spawn_file_actions_addchdir_np(&actions, workingDirectory);

  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  if (!error)
    error = posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  if (!error) error = posix_spawnattr_setpgroup(&attributes, 0);
  if (!error) error = posix_spawnattr_setsigmask(&attributes, &none);
  if (!error) error = posix_spawnattr_setsigdefault(&attributes, &all);

  if (!error) {
    std::vector<char*> env;
    if (environment != nullptr) env = EnvironmentFromBlock(environment);
    error = posix_spawn(child, program, &actions, &attributes, argv,
                        environment != nullptr ? env.data() : environ);
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return error;
}

}  // namespace

CSingleCmder::CSingleCmder(uint32_t waitMilliseconds)
    : waitMilliseconds_(waitMilliseconds), platform_(new Platform) {}

CSingleCmder::~CSingleCmder() {
  Terminate();
  Platform& p = *platform_;
  if (p.child != 0) waitpid(p.child, nullptr, 0);
  if (p.childFd >= 0) close(p.childFd);
  if (p.readEnd >= 0) close(p.readEnd);
  ReapEnded(&p.abandoned);
}

void CSingleCmder::Run(const char* commandLine, const char* workingDirectory,
                       const char* environment) {
  Platform& p = *platform_;
  output_.clear();
  ReapEnded(&p.abandoned);

  // sh would run an empty command and succeed; it starts nothing.
  if (commandLine == nullptr || IsBlank(commandLine)) {
    OnError("CreateProcess failed");
    FailStart(EINVAL);
    return;
  }

  int pipeEnds[2];
  int writeEnd = -1;
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    OnError("Stdout pipe creation failed\n");
  } else {
    p.readEnd = pipeEnds[0];
    writeEnd = pipeEnds[1];
  }

  pid_t child = 0;
  int error = ENOENT;
  std::vector<std::string> words;
  const bool plain = PlainWords(commandLine, &words);
  if (plain) {
    // A program that is not found is a failed start, as on Windows.
    std::string program = FindProgram(words.front(), environment, workingDirectory);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    if (!program.empty()) {
      error = Spawn(program.c_str(), argv.data(), workingDirectory, environment, writeEnd, &child);
    }
  }
  // Everything else, and a file the system cannot start itself (a script
  // without "#!"), goes through the shell.
  if (!plain || error == ENOEXEC) {
    char shell[] = "sh";
    char flag[] = "-c";
    char* argv[] = {shell, flag, const_cast<char*>(commandLine), nullptr};
    error = Spawn("/bin/sh", argv, workingDirectory, environment, writeEnd, &child);
  }
  if (writeEnd >= 0) close(writeEnd);
  if (error != 0) {
    if (p.readEnd >= 0) close(p.readEnd);
    p.readEnd = -1;
    OnError("CreateProcess failed");
    FailStart(static_cast<uint32_t>(error));
    return;
  }

  int childFd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  if (childFd >= 0) fcntl(childFd, F_SETFD, FD_CLOEXEC);
  {
    std::lock_guard<std::mutex> guard(lock_);
    p.child = child;
    p.childFd = childFd;
  }

  ReadOutput();
  processId_ = static_cast<uint32_t>(child);

  bool ended = WaitForEnd(child, childFd, waitMilliseconds_);
  std::lock_guard<std::mutex> guard(lock_);
  if (ended) {
    int status = 0;
    pid_t reaped;
    do {
      reaped = waitpid(child, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    exitCode_ = reaped == child ? ExitCodeOf(status) : 1;
  } else {
    OnError("dealing with the source file was time out!");
    exitCode_ = kStillActive;
    p.abandoned.push_back(child);
  }
  p.child = 0;
  if (p.childFd >= 0) close(p.childFd);
  p.childFd = -1;
}

void CSingleCmder::ReadOutput() {
  Platform& p = *platform_;
  if (p.readEnd < 0) return;
  for (;;) {
    ssize_t n = read(p.readEnd, readBuffer_, kReadSize);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    readBuffer_[n] = '\0';
    AppendOutput(readBuffer_, static_cast<size_t>(n));
  }
  close(p.readEnd);
  p.readEnd = -1;
}

int CSingleCmder::Terminate() {
  std::lock_guard<std::mutex> guard(lock_);
  if (platform_->child == 0) return 0;
  return kill(-platform_->child, SIGKILL) == 0 ? 1 : 0;
}

}  // namespace orlix
