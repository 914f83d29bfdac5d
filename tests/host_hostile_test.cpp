// orlixmake against a hostile world: signals of every kind, tools that leave
// processes holding their output, headers that are no files, file times in
// the future, and places it cannot write.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/host_run.h"
#include "tests/support/test_support.h"

namespace orlix {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test::HostProcess;
using test::Orlixmake;
using test::Outcome;

class HostileWorld : public test::HostProject {};

TEST_F(HostileWorld, EverySignalThatWouldEndTheHostEndsItsToolFirst) {
  Script("slowcc", "echo $$ > slowcc.pid\nexec sleep 30\n");
  Edit("hello.oxp", "Compiler=\"gcc\"", "Compiler=\"./slowcc\"");
  for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2}) {
    SCOPED_TRACE(strsignal(signal));
    fs::remove(project_ + "slowcc.pid");
    HostProcess host({"build", "-j1"}, project_);
    pid_t tool = AwaitPid("slowcc.pid");
    ASSERT_GT(tool, 0);
    kill(host.pid(), signal);
    Outcome outcome = host.Finish();
    EXPECT_EQ(outcome.exitCode, 128 + signal) << outcome.output;
    if (signal == SIGTERM) {
      EXPECT_NE(outcome.output.find("orlixmake: terminated (SIGTERM)"), std::string::npos);
    }
    EXPECT_TRUE(test::AwaitGone(tool));
  }
}

TEST_F(HostileWorld, ADaemonThatKeepsTheOutputDoesNotHoldAnInterruptedBuild) {
  Script("daemoncc",
         "setsid sleep 30 &\necho $! > daemon.pid\necho $$ > daemoncc.pid\nexec sleep 30\n");
  Edit("hello.oxp", "Compiler=\"gcc\"", "Compiler=\"./daemoncc\"");
  HostProcess host({"build", "-j1"}, project_);
  ASSERT_GT(AwaitPid("daemoncc.pid"), 0);
  pid_t daemon = AwaitPid("daemon.pid");
  auto start = Clock::now();
  kill(host.pid(), SIGINT);
  Outcome outcome = host.Finish();
  // A guard against a hang: the daemon keeps the output open for 30 s.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(outcome.exitCode, 130);
  if (daemon > 0) kill(daemon, SIGKILL);
}

TEST_F(HostileWorld, HeadersThatAreNoFilesAreNotRead) {
  ASSERT_EQ(mkfifo((project_ + "src/fifo.h").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", project_ + "src/zero.h");
  Edit("src/main.c", "#include",
       "#if 0\n#include \"fifo.h\"\n#include \"zero.h\"\n#endif\n#include");
  auto start = Clock::now();
  ASSERT_EQ(Orlixmake(project_, {"build"}).exitCode, 0);
  Outcome check = Orlixmake(project_, {"check"});
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  EXPECT_NE(check.output.find("src/fifo.h (included by src/main.c) cannot be read"),
            std::string::npos)
      << check.output;
  EXPECT_NE(check.output.find("src/zero.h (included by src/main.c) cannot be read"),
            std::string::npos);
  EXPECT_EQ(check.exitCode, 0);
}

TEST_F(HostileWorld, AFileTimeInTheFutureIsSaid) {
  ASSERT_EQ(Orlixmake(project_, {"build"}).exitCode, 0);
  test::SetModificationTime(project_ + "src/greet.h", std::time(nullptr) + 3600, 0);
  Outcome build = Orlixmake(project_, {"build"});
  EXPECT_NE(build.output.find("warning: file 'src/greet.h' has modification time"),
            std::string::npos)
      << build.output;
  EXPECT_NE(build.output.find("s in the future"), std::string::npos);
}

TEST_F(HostileWorld, WhatCannotBeWrittenIsAFailureNotASuccess) {
  fs::create_directories(project_ + "compile_commands.json");
  Outcome database = Orlixmake(project_, {"commands", "--compdb"});
  EXPECT_EQ(database.exitCode, 1);
  EXPECT_NE(database.output.find("error: cannot write"), std::string::npos) << database.output;

  test::WriteFile(project_ + "Debug", "a file where the objects' directory should be");
  Outcome build = Orlixmake(project_, {"build"});
  EXPECT_EQ(build.exitCode, 1);
  EXPECT_NE(build.output.find("error: cannot make the directory Debug"), std::string::npos)
      << build.output;
}

TEST_F(HostileWorld, AProjectMistakeStopsTheBuildBeforeAnythingRuns) {
  Edit("hello.oxp", "CParam=\"-c $(Source) -o $(Object) -g -O0 -Wall\"",
       "Cparam=\"-c $(Source) -o $(Object) -g -O0 -Wall\"");
  Outcome outcome = Orlixmake(project_, {"build"});
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_NE(outcome.output.find("hello.oxp:20:"), std::string::npos) << outcome.output;
  EXPECT_NE(outcome.output.find("error: unknown attribute Cparam of <Configuration>; did you mean "
                                "CParam?"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(project_ + "Debug/main.o"));
}

}  // namespace
}  // namespace orlix
