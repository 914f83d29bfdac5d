// The library's watchdog on POSIX: a -j16 build of gcc compiles whose host
// is killed outright leaves no process of the host's session (every tool,
// every compiler it started, the watchdog itself), and the next build is
// correct; a library that is unloaded leaves no process behind. Processes
// are found in /proc.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/document.h"
#include "tests/support/recording_host.h"
#include "tests/support/test_support.h"

namespace orlix {
namespace {

constexpr int kFiles = 16;
// Files 1 to kBlocked are FIFOs while the host is killed: their compilers
// wait to read them for ever, so that one that survived could not end of
// itself within the test's guard.
constexpr int kBlocked = 7;
// Each File's functions: enough that the other compilers are still at work
// when the host is killed.
constexpr int kFunctions = 300;

struct Process {
  long id;
  std::string name;
  long parent;
  long session;
};

// Every process of the machine, by what its stat line says.
std::vector<Process> Processes() {
  std::vector<Process> processes;
  DIR* proc = opendir("/proc");
  while (dirent* entry = readdir(proc)) {
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9' || !std::getline(stat, line)) continue;
    // pid (name) state ppid pgrp session ...; the name may hold anything.
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    long parent = 0, group = 0, session = 0;
    rest >> state >> parent >> group >> session;
    if (state != "Z" && state != "X")
      processes.push_back(
          {std::atol(entry->d_name), line.substr(open + 1, close - open - 1), parent, session});
  }
  closedir(proc);
  return processes;
}

size_t InSession(long session, const char* name = nullptr) {
  size_t count = 0;
  for (const Process& p : Processes()) {
    if (p.session == session && (name == nullptr || p.name == name)) ++count;
  }
  return count;
}

// Writes every source; those whose compilers are to block are FIFOs when
// blocking.
void WriteSources(const test::TempDir& dir, bool blocking) {
  std::string main = "#include <stdio.h>\nint main(void) {\n  long sum = 0;\n";
  for (int f = 1; f < kFiles; ++f) {
    std::string source;
    for (int k = 0; k < kFunctions; ++k) {
      source += "static int g" + std::to_string(k) + "(int x) { int s = " + std::to_string(k) +
                "; for (int i = 0; i < x; ++i) s += (i * " + std::to_string(k + f) +
                ") ^ (s >> 3); return s; }\n";
    }
    source += "int f" + std::to_string(f) + "(int x) {\n  int s = 0;\n";
    for (int k = 0; k < kFunctions; ++k) source += "  s += g" + std::to_string(k) + "(x);\n";
    source += "  return s;\n}\n";
    const std::string path = dir / ("f" + std::to_string(f) + ".c");
    std::remove(path.c_str());
    if (blocking && f <= kBlocked) {
      ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    } else {
      test::WriteFile(path, source);
    }
    main = "int f" + std::to_string(f) + "(int x);\n" + main + "  sum += f" + std::to_string(f) +
           "(3);\n";
  }
  test::WriteFile(dir / "f0.c", main + "  printf(\"%ld\\n\", sum);\n  return 0;\n}\n");
}

// What the program prints: the sum of every File's function at 3.
long Printed() {
  long sum = 0;
  for (int f = 1; f < kFiles; ++f) {
    for (int k = 0; k < kFunctions; ++k) {
      int s = k;
      for (int i = 0; i < 3; ++i) s += (i * (k + f)) ^ (s >> 3);
      sum += s;
    }
  }
  return sum;
}

std::vector<std::string> BuildArguments() {
  std::vector<std::string> arguments = {std::to_string(kFiles), "gcc -o app"};
  for (int f = 0; f < kFiles; ++f) {
    const std::string name = "f" + std::to_string(f);
    arguments[1] += " Debug/" + name + ".o";
    arguments.push_back("gcc -O2 -c " + name + ".c -o Debug/" + name + ".o");
  }
  return arguments;
}

// The children of this process that have not ended.
size_t RunningChildren() {
  size_t count = 0;
  const long self = static_cast<long>(getpid());
  for (const Process& p : Processes()) count += p.parent == self ? 1 : 0;
  return count;
}

TEST(Watchdog, EndsWithTheLibrary) {
  {
    test::TempDir dir;
    test::InDirectory inDir(dir.path());
    test::LoadedLibrary library;
    test::RecordingHost host(library.entry());
    Document doc;
    const test::Project project = test::AddProject(doc);
    test::AddFile(doc, project.files, "a.c", "a.o");
    test::SettingsTexts texts;
    texts.projectDir = dir.path();
    ASSERT_EQ(host.Setup(texts, project.root), 1);
    host.answer = [](const test::Prepared&) { return test::ToolCommand("exit 0"); };
    ASSERT_EQ(host.record().buildAll("Debug", 1), 1);
    EXPECT_EQ(RunningChildren(), 1u);  // the watchdog, and no tool
  }
  EXPECT_EQ(RunningChildren(), 0u);
}

TEST(Watchdog, EndsOnceTheToolsOfAHostKilledOutrightAreGone) {
  // Orphans come to this process, which reaps none of them here: the tool
  // that dies with its host stays a zombie, and its group with it, as under
  // an init that is slow to reap.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  test::TempDir dir;
  const std::string pids = dir / "tool";
  test::ChildProcess host(
      "build_host",
      {"1", test::ToolCommand("exit 0"), test::ToolCommand("pids \"" + pids + "\" sleep 60000")},
      dir.path(), dir / "output");
  ASSERT_TRUE(test::Await([&] { return test::Exists(pids); }, 30))
      << test::ReadFile(dir / "output");
  const pid_t tool = static_cast<pid_t>(std::atol(test::ReadFile(pids).c_str()));
  pid_t watchdog = 0;
  for (const Process& p : Processes()) {
    if (p.parent == static_cast<long>(host.id()) && p.id != tool)
      watchdog = static_cast<pid_t>(p.id);
  }
  ASSERT_GT(watchdog, 0);

  host.Kill();
  host.Wait();
  // The host's death seen, the watchdog ends well before its tools' kill
  // would come (a second after the request to end), the tool's zombie
  // still there.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  siginfo_t ended = {};
  while (std::chrono::steady_clock::now() < until &&
         (waitid(P_PID, static_cast<id_t>(watchdog), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 ||
          ended.si_pid != watchdog))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(ended.si_pid, watchdog) << "the watchdog outlived its tools";
  siginfo_t toolState = {};
  EXPECT_EQ(waitid(P_PID, static_cast<id_t>(tool), &toolState, WEXITED | WNOHANG | WNOWAIT), 0);
  EXPECT_EQ(toolState.si_pid, tool);
  for (pid_t orphan : {watchdog, tool}) {
    kill(orphan, SIGKILL);  // what a failure left
    waitpid(orphan, nullptr, 0);
  }
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST(Watchdog, LeavesNoCompilerOfAHostKilledDuringAParallelBuild) {
  if (std::system("gcc --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no gcc";
  test::TempDir dir;
  WriteSources(dir, true);
  const std::vector<std::string> arguments = BuildArguments();
  {
    test::ChildProcess host("build_host", arguments, dir.path(), dir / "killed");
    const long session = static_cast<long>(host.id());
    // The blocked compilers, and at least one at work.
    ASSERT_TRUE(test::Await([&] { return InSession(session, "cc1") > kBlocked; }, 30))
        << test::ReadFile(dir / "killed");
    host.Kill();
    host.Wait();
    EXPECT_TRUE(test::Await([&] { return InSession(session) == 0; }, 30))
        << InSession(session) << " processes of the host's session remain";
    for (const Process& p : Processes()) {
      if (p.session == session) kill(static_cast<pid_t>(p.id), SIGKILL);  // what a failure left
    }
  }

  WriteSources(dir, false);
  test::ChildProcess again("build_host", arguments, dir.path(), dir / "again");
  ASSERT_EQ(again.Wait(), 0) << test::ReadFile(dir / "again");
  ASSERT_EQ(std::system(("cd \"" + dir.path() + "\" && ./app > printed").c_str()), 0);
  EXPECT_EQ(test::ReadFile(dir / "printed"), std::to_string(Printed()) + "\n");
}

}  // namespace
}  // namespace orlix
