#include "tests/support/host_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace orlix {
namespace test {

namespace fs = std::filesystem;

const std::vector<std::string> kEverything = Steps(
    {"CC src/main.c", "CC src/greet.c", "CXX src/counter.cpp", "AS src/sum.s", "LINK Debug/hello"});

std::vector<std::string> Steps(std::vector<std::string> steps) {
  std::sort(steps.begin(), steps.end());
  return steps;
}

HostProcess::HostProcess(const std::vector<std::string>& arguments, const std::string& dir,
                         const std::vector<std::string>& environment, bool terminal) {
  int writeEnd = -1;
  if (terminal) {
    output_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (output_ < 0 || grantpt(output_) != 0 || unlockpt(output_) != 0)
      throw std::runtime_error("no pseudo-terminal");
    writeEnd = open(ptsname(output_), O_RDWR | O_NOCTTY | O_CLOEXEC);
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
  posix_spawn_file_actions_adddup2(&actions, writeEnd, 1);
  posix_spawn_file_actions_adddup2(&actions, writeEnd, 2);
  int error = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(writeEnd);
  if (error != 0) throw std::runtime_error("cannot start orlixmake");
}

HostProcess::~HostProcess() {
  if (output_ >= 0) close(output_);
  if (pid_ != 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool HostProcess::ReadUntil(std::chrono::steady_clock::time_point deadline,
                            const std::function<bool()>& done) {
  char buffer[4096];
  while (!done()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd readable = {output_, POLLIN, 0};
    if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) return false;
    // A terminal's reads fail once its last writer is gone.
    const ssize_t n = read(output_, buffer, sizeof buffer);
    if (n <= 0) {
      closed_ = true;
      return false;
    }
    said_.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

bool HostProcess::AwaitOutput(const std::string& text) {
  return ReadUntil(std::chrono::steady_clock::now() + std::chrono::seconds(10),
                   [this, &text] { return said_.find(text) != std::string::npos; });
}

Outcome HostProcess::Finish(std::chrono::seconds guard) {
  Outcome outcome{"", -1};
  // Read to the end of the output, or until the guard gives up on it.
  ReadUntil(std::chrono::steady_clock::now() + guard, [] { return false; });
  if (!closed_) kill(pid_, SIGKILL);
  outcome.output = std::move(said_);
  close(output_);
  output_ = -1;
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = 0;
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

Outcome Orlixmake(const std::string& dir, const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment) {
  return HostProcess(arguments, dir, environment).Finish();
}

std::vector<std::string> Ran(const Outcome& outcome) {
  std::vector<std::string> ran;
  for (size_t at = 0; (at = outcome.output.find('[', at)) != std::string::npos;) {
    size_t close = outcome.output.find("] ", at);
    size_t slash = outcome.output.find('/', at);
    if (close == std::string::npos || slash > close ||
        outcome.output.find_first_not_of("0123456789/", at + 1) != close) {
      ++at;
      continue;
    }
    size_t end = outcome.output.find_first_of("\r\n", close);
    // On a terminal a step's line is shown as it starts and again as it ends.
    std::string step = outcome.output.substr(close + 2, end - close - 2);
    if (ran.empty() || ran.back() != step) ran.push_back(std::move(step));
    at = end;
  }
  return Steps(std::move(ran));
}

std::string ThroughTheShell(const std::string& command, const TempDir& dir) {
  std::string run = "cd '" + dir.path() + "' && " + command + " > '" + dir.path() + "out' 2>&1";
  if (std::system(run.c_str()) != 0) return "(the shell failed)";
  return ReadFile(dir.path() + "out");
}

bool AwaitGone(pid_t pid) {
  for (int i = 0; i < 1000 && ProcessRunning(static_cast<uint32_t>(pid)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return !ProcessRunning(static_cast<uint32_t>(pid));
}

std::string CopyOfExample(const TempDir& dir) {
  // The project's own files only, not what a build left beside them.
  const std::string project = dir / "a path with spaces/";
  fs::create_directories(project);
  fs::copy(ORLIXMAKE_EXAMPLE_DIR "/hello.oxp", project);
  fs::copy(ORLIXMAKE_EXAMPLE_DIR "/src", project + "src");
  return project;
}

std::string CopyOfShapes(const TempDir& dir) {
  const std::string workspace = dir / "a path with spaces/";
  fs::create_directories(workspace);
  // The workspace's own files only, not what a build left beside them.
  fs::copy(ORLIXMAKE_SHAPES_DIR "/shapes.oxw", workspace);
  for (const char* project : {"libshapes", "area", "report"}) {
    const std::string from = std::string(ORLIXMAKE_SHAPES_DIR "/") + project + "/";
    const std::string to = workspace + project + "/";
    fs::create_directories(to);
    fs::copy(from + project + ".oxp", to);
    for (const char* sources : {"src", "include"}) {
      if (fs::exists(from + sources))
        fs::copy(from + sources, to + sources, fs::copy_options::recursive);
    }
  }
  return workspace;
}

void HostProject::SetUp() { project_ = CopyOfExample(dir_); }

namespace {

int64_t ModifiedNs(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec : 0;
}

// Waits until the file system stamps files later than path: a tool started
// in the tick of an edit is taken not to have seen it, as it may not have.
void AwaitNextTick(const std::string& path, const std::string& scratch) {
  const int64_t edited = ModifiedNs(path);
  for (int i = 0; i < 1000; ++i) {
    WriteFile(scratch, "");
    if (ModifiedNs(scratch) > edited) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  fs::remove(scratch);
}

}  // namespace

void HostProject::Edit(const std::string& name, const std::string& from, const std::string& to) {
  std::string text = Read(name);
  size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  WriteFile(project_ + name, text.replace(at, from.size(), to));
  AwaitNextTick(project_ + name, dir_ / "tick");
}

void HostProject::MakeNewer(const std::string& name) {
  SetModificationTime(project_ + name, std::time(nullptr) + 100, 0);
}

void HostProject::Script(const std::string& name, const std::string& text) {
  WriteFile(project_ + name, "#!/bin/sh\n" + text);
  fs::permissions(project_ + name, fs::perms::owner_all);
}

pid_t HostProject::AwaitPid(const std::string& name) {
  if (!AwaitFile(project_ + name)) return 0;
  for (int i = 0; i < 100; ++i) {
    pid_t pid = std::atoi(Read(name).c_str());
    if (pid > 0) return pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

}  // namespace test
}  // namespace orlix
