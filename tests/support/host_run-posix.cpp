/*
 * Starts orlixmake as a child whose standard output and error share one descriptor, and gathers
 * what it prints. The constructor opens a pipe or a pseudo-terminal, keeps the reading side in
 * output_ and spawns the child on the other side; ReadSome then moves bytes into said_. Reap
 * closes the descriptor and waits for the child, and the destructor does so where Reap was not
 * called. An output_ of -1 and a pid_ of 0 mark that work as done.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "tests/support/host_run.h"

extern char** environ;

namespace orlix {
namespace test {

namespace fs = std::filesystem;

HostProcess::HostProcess(const std::vector<std::string>& arguments, const std::string& dir,
                         const std::vector<std::string>& environment, bool terminal) {
  int writeEnd = -1;
  if (terminal) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    output_ = master;
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
      throw std::runtime_error("no pseudo-terminal");
    writeEnd = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  } else {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    output_ = ends[0];
    writeEnd = ends[1];
  }
  std::string program = ExecutableDir() + "orlixmake";
  std::vector<std::string> args{program, "-C", dir};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv and envp point into the strings of args and env, so both vectors must be complete first:
  // a later push_back could move the strings.
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  env.insert(env.end(), environment.begin(), environment.end());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies made by dup2 lose close-on-exec, so the child keeps 1 and 2 while the originals
  // vanish at exec.
  posix_spawn_file_actions_adddup2(&actions, writeEnd, 1);
  posix_spawn_file_actions_adddup2(&actions, writeEnd, 2);
  pid_t pid = 0;
  int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  pid_ = static_cast<uint32_t>(pid);
  posix_spawn_file_actions_destroy(&actions);
  // While this process held a write end, the pipe would never report its end and Finish would wait
  // out its guard.
  close(writeEnd);
  if (error != 0) throw std::runtime_error("cannot start orlixmake");
}

HostProcess::~HostProcess() {
  if (output_ >= 0) close(static_cast<int>(output_));
  if (pid_ != 0) {
    kill(static_cast<pid_t>(pid_), SIGKILL);
    waitpid(static_cast<pid_t>(pid_), nullptr, 0);
  }
}

bool HostProcess::ReadSome(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  pollfd readable = {static_cast<int>(output_), POLLIN, 0};
  // Time left is cut to whole milliseconds, so 0.9 ms counts as passed. A hangup wakes poll too,
  // and the read below then finds the end.
  if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) return false;
  // A terminal's reads fail once its last writer is gone.
  char buffer[4096];
  const ssize_t n = read(static_cast<int>(output_), buffer, sizeof buffer);
  if (n <= 0) {
    closed_ = true;
    return false;
  }
  said_.append(buffer, static_cast<size_t>(n));
  return true;
}

int HostProcess::Reap(bool killed) {
  if (killed) kill(static_cast<pid_t>(pid_), SIGKILL);
  close(static_cast<int>(output_));
  output_ = -1;
  int status = 0;
  waitpid(static_cast<pid_t>(pid_), &status, 0);
  // Once waited for, the number may go to another process, so the destructor must not kill it.
  pid_ = 0;
  // An exit code of 3 stays 3; an end by SIGKILL gives 128 + 9 = 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ThroughTheShell(const std::string& command, const TempDir& dir) {
  std::string run = "cd '" + dir.path() + "' && " + command + " > '" + dir.path() + "out' 2>&1";
  // A command that exits nonzero gives this text as well, in place of its output.
  if (std::system(run.c_str()) != 0) return "(the shell failed)";
  return ReadFile(dir.path() + "out");
}

void HostProject::Script(const std::string& name, const std::string& text) {
  WriteFile(project_ + name, "#!/bin/sh\n" + text);
  // The "#!" line takes effect only on an executable file; the mode becomes 0700.
  fs::permissions(project_ + name, fs::perms::owner_all);
}

}  // namespace test
}  // namespace orlix
