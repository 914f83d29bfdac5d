// orlixmake among other users of a jobserver: under the installed GNU make,
// beneath a jobserver of the suite's own, and as the top of a nested
// orlixmake. A compiler wrapper records when each compile starts and ends,
// so that the most compiles at once can be counted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/host_run.h"
#include "tests/support/test_support.h"

namespace orlix {
namespace {

namespace fs = std::filesystem;

using test::HostProcess;
using test::Orlixmake;
using test::Outcome;

// ORLIXMAKE_BUILD_DIR has to expand to a string literal, since it is joined to the path by
// adjacency. The tests paste the result between single quotes into a makefile and a shell script,
// so the path itself must hold no single quote.
const std::string kOrlixmake = ORLIXMAKE_BUILD_DIR "/bin/orlixmake";

// The most intervals open at once among the starts and ends in the log
// the wrapper wrote ("start NS" and "end NS" lines).
int MostAtOnce(const std::string& log) {
  // The time comes first in each pair, so sorting orders by time. The second half is +1 for a
  // start and -1 for an end, which also puts an end before a start on a tie.
  std::vector<std::pair<long long, int>> events;
  std::istringstream lines(log);
  std::string what;
  long long at = 0;
  while (lines >> what >> at) events.emplace_back(at, what == "start" ? 1 : -1);
  // An end and a start at the same nanosecond: the end first.
  std::sort(events.begin(), events.end());
  int open = 0, most = 0;
  // The running sum is updated inside the call to max. Starts at 10 and 20 with ends at 20 and 30
  // sort to +1, -1, +1, -1, so open goes 1, 0, 1, 0 and the answer is 1. An empty log gives 0.
  for (const auto& event : events) most = std::max(most, open += event.second);
  return most;
}

int Compiles(const std::string& log) {
  // Each finished compile leaves two lines, so 80 compiles leave 160. A start whose end is missing
  // is lost in the integer division.
  return static_cast<int>(std::count(log.begin(), log.end(), '\n')) / 2;
}

// A project of count Files in dir, compiled by a wrapper around gcc that
// logs to log and takes a little while; its tool runs first what
// before is (a nested orlixmake, say), when it is not empty.
void WriteProject(const std::string& dir, int count, const std::string& log,
                  const std::string& before = "") {
  // File names are appended to dir as they are, so it must end in a slash.
  fs::create_directories(dir);
  // What before holds runs ahead of the start line, so a nested build is not counted inside the
  // compile that launched it. The sleep keeps each interval open long enough for overlaps to show.
  // gcc's status is saved at once, because the echo that follows would replace it. Appending lets
  // several projects share one log.
  test::WriteFile(dir + "cc-counting", "#!/bin/sh\n" + before + "echo start $(date +%s%N) >> '" +
                                           log +
                                           "'\n"
                                           "sleep 0.2\n"
                                           "gcc \"$@\"; code=$?\n"
                                           "echo end $(date +%s%N) >> '" +
                                           log +
                                           "'\n"
                                           "exit $code\n");
  // The project names the script itself as its compiler, so it must be executable.
  fs::permissions(dir + "cc-counting", fs::perms::owner_all);
  std::string files;
  for (int f = 0; f < count; ++f) {
    const std::string name = "f" + std::to_string(f);
    test::WriteFile(dir + name + ".c",
                    "int " + name + "(void) { return " + std::to_string(f) + "; }\n");
    files += "<File FileType=\"1\" RelativePath=\"" + name + ".c\" Output=\"" + name + ".o\"/>\n";
  }
  // Linking with ar needs no main among the generated functions, and as it bypasses the wrapper,
  // the link adds nothing to the log.
  test::WriteFile(dir + "p.oxp",
                  "<OrlixProject><Toolchain Compiler=\"./cc-counting\" Linker=\"ar\"/><Files>\n" +
                      files +
                      "</Files><Configurations><Configuration Name=\"Debug\" "
                      "CParam=\"-c $(Source) -o $(Object)\" "
                      "LinkParam=\"rcs $(Config)/libp.a $(Objects)\"/></Configurations>"
                      "</OrlixProject>\n");
}

// A jobserver of the suite's own in make 4.4's form: a named pipe that
// holds tokens.
class TestJobserver {
 public:
  // Opening the pipe for both reading and writing keeps the tokens alive while no other process
  // has it open, and does not wait for a second end. O_NONBLOCK makes a read of the empty pipe
  // fail at once, which Tokens relies on. With tokens at 0 the write is of nothing and returns 0,
  // as expected.
  TestJobserver(const test::TempDir& dir, int tokens) : path_(dir / "jobserver") {
    EXPECT_EQ(mkfifo(path_.c_str(), 0600), 0);
    holder_ = open(path_.c_str(), O_RDWR | O_NONBLOCK);
    EXPECT_EQ(write(holder_, std::string(static_cast<size_t>(tokens), 'x').data(),
                    static_cast<size_t>(tokens)),
              tokens);
  }
  ~TestJobserver() { close(holder_); }

  // A process under a jobserver owns one slot without a token, so a pipe of 2 tokens goes with
  // jobs of 3. The space after the equals sign leaves empty the first word, where make looks for
  // its single-letter options.
  std::string MakeFlags(int jobs) const {
    return "MAKEFLAGS= -j" + std::to_string(jobs) + " --jobserver-auth=fifo:" + path_;
  }
  // The tokens in the pipe now.
  int Tokens() {
    // Counting means taking the tokens out and putting the same bytes back, so the pipe is briefly
    // empty. Call it only when no build is using the pipe. It can count up to 256.
    char buffer[256];
    const ssize_t n = read(holder_, buffer, sizeof buffer);
    if (n > 0) {
      EXPECT_EQ(write(holder_, buffer, static_cast<size_t>(n)), n);
    }
    return n > 0 ? static_cast<int>(n) : 0;
  }

 private:
  std::string path_;
  int holder_ = -1;
};

TEST(Jobserver, UnderMakeNoMoreCompilesRunThanItsSlots) {
  test::TempDir dir;
  const std::string log = dir / "compiles.log";
  // Both projects write to the one log, so the count covers the two orlixmakes together and not
  // each by itself.
  for (const char* project : {"a", "b"}) WriteProject(dir / (std::string(project) + "/"), 40, log);
  // The plus sign marks the recipe as a make of its own, which is what gives it the jobserver. The
  // targets are also directories that exist, so without .PHONY make would take them as up to date
  // and run nothing.
  test::WriteFile(dir / "Makefile",
                  "all: a b\n"
                  "a b:\n"
                  "\t+'" +
                      kOrlixmake +
                      "' -C $@\n"
                      ".PHONY: all a b\n");
  // MAKEFLAGS is dropped so that a make running this suite does not hand its own jobserver to the
  // make under test.
  const std::string run = "cd '" + dir.path() + "' && env -u MAKEFLAGS make -j4 > make.out 2>&1";
  ASSERT_EQ(std::system(run.c_str()), 0) << test::ReadFile(dir / "make.out");
  const std::string said = test::ReadFile(log);
  EXPECT_EQ(Compiles(said), 80);
  EXPECT_LE(MostAtOnce(said), 4) << said;
  EXPECT_EQ(test::ReadFile(dir / "make.out").find("warning"), std::string::npos)
      << test::ReadFile(dir / "make.out");
}

TEST(Jobserver, BeneathAFifoJobserverItTakesItsTokensAndGivesThemBack) {
  test::TempDir dir;
  const std::string log = dir / "compiles.log";
  const std::string project = dir / "p/";
  WriteProject(project, 24, log);
  // Two tokens and the slot orlixmake has of its own allow three compiles at once.
  TestJobserver jobserver(dir, 2);
  Outcome outcome = Orlixmake(project, {}, {jobserver.MakeFlags(3)});
  ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
  EXPECT_LE(MostAtOnce(test::ReadFile(log)), 3);
  // Counted after the run has ended: a token kept would show as fewer than 2, one given back twice
  // as more.
  EXPECT_EQ(jobserver.Tokens(), 2);
}

TEST(Jobserver, ANestedOrlixmakeTakesItsSlotsFromTheTop) {
  test::TempDir dir;
  const std::string log = dir / "compiles.log";
  const std::string inner = dir / "inner/";
  WriteProject(inner, 24, log);
  // One compile of the outer project runs a whole build of the inner one
  // first.
  const std::string nested = "! mkdir '" + (dir / "nested") + "' 2>/dev/null || '" + kOrlixmake +
                             "' -C '" + inner + "' > '" + (dir / "nested.out") + "' 2>&1\n";
  // mkdir succeeds for just one compile. The exclamation mark turns that success into a failure,
  // so the part after the bars, the nested build, runs there; in the other compiles mkdir fails
  // and the nested build is skipped.
  WriteProject(dir / "outer/", 24, log, nested);
  // An empty MAKEFLAGS hides any jobserver around the suite, so the outer orlixmake is the top and
  // -j4 is the limit for both builds.
  Outcome outcome = Orlixmake(dir / "outer/", {"-j4"}, {"MAKEFLAGS="});
  ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
  const std::string said = test::ReadFile(log);
  // 24 compiles of the outer project and 24 of the inner, which shows that the nested build ran
  // exactly once.
  EXPECT_EQ(Compiles(said), 48);
  EXPECT_LE(MostAtOnce(said), 4) << said;
  EXPECT_EQ(test::ReadFile(dir / "nested.out").find("warning"), std::string::npos)
      << test::ReadFile(dir / "nested.out");
}

TEST(Jobserver, AMake43AmongTheToolsRunsAsIfAlone) {
  test::TempDir dir;
  const std::string project = dir / "p/";
  fs::create_directories(project);
  test::WriteFile(project + "gen.mk", "out.h:\n\t@echo '#define GENERATED 1' > $@\n");
  // main.c compiles only once the step's make has written out.h, so a make that failed or was
  // skipped also fails the build.
  test::WriteFile(project + "main.c",
                  "#include \"out.h\"\nint main(void) { return GENERATED - 1; }\n");
  test::WriteFile(project + "p.oxp",
                  "<OrlixProject><Step Command=\"make -f gen.mk out.h\" Inputs=\"gen.mk\" "
                  "Outputs=\"out.h\"/><Files><File FileType=\"1\" RelativePath=\"main.c\" "
                  "Output=\"main.o\"/></Files><Configurations><Configuration Name=\"Debug\" "
                  "CParam=\"-c $(Source) -o $(Object)\" LinkParam=\"$(Objects) -o $(Config)/p\"/>"
                  "</Configurations></OrlixProject>\n");
  Outcome outcome = Orlixmake(project, {"-j4"}, {"MAKEFLAGS="});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
  EXPECT_TRUE(fs::exists(project + "out.h")) << outcome.output;
}

TEST(Jobserver, AJobserverThatCannotBeUsedLeavesOneToolAtATime) {
  test::TempDir dir;
  const std::string log = dir / "compiles.log";
  const std::string project = dir / "p/";
  WriteProject(project, 6, log);
  struct Case {
    const char* name;
    std::string makeflags;
  } cases[] = {
      {"a fifo that is missing", "MAKEFLAGS= -j4 --jobserver-auth=fifo:" + (dir / "gone")},
      {"descriptors that are closed", "MAKEFLAGS= -j4 --jobserver-auth=97,98"},
      {"a descriptor that is no pipe", "MAKEFLAGS= -j4 --jobserver-auth=0,1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The wrapper appends, so the log of the case before has to go. On the first round there is
    // none, and removing a missing file is no error.
    fs::remove(log);
    // A plain build would find the objects of the case before and compile nothing; rebuild makes
    // each case compile again.
    Outcome outcome = Orlixmake(project, {"rebuild"}, {c.makeflags});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("cannot be used: one tool at a time"), std::string::npos)
        << outcome.output;
    // Exactly 1 also proves that something compiled, as an empty log would give 0.
    EXPECT_EQ(MostAtOnce(test::ReadFile(log)), 1);
  }
}

TEST(Jobserver, AJobserverWithoutTokensLeavesItsOwnSlotAndCtrlCStillEndsIt) {
  test::TempDir dir;
  const std::string log = dir / "compiles.log";
  const std::string project = dir / "p/";
  WriteProject(project, 6, log);
  TestJobserver jobserver(dir, 0);
  // The flags promise four jobs but the pipe holds nothing, so the one slot that needs no token
  // must carry all six compiles.
  Outcome alone = Orlixmake(project, {}, {jobserver.MakeFlags(4)});
  ASSERT_EQ(alone.exitCode, 0) << alone.output;
  EXPECT_EQ(MostAtOnce(test::ReadFile(log)), 1);

  // The log's reappearance is the sign that a compile of the second run has started, so the first
  // run's log must be gone before it.
  fs::remove(log);
  HostProcess interrupted({"rebuild"}, project, {jobserver.MakeFlags(4)});
  ASSERT_TRUE(test::AwaitFile(log));
  kill(interrupted.pid(), SIGINT);
  // 130 is 128 plus 2, the number of SIGINT.
  EXPECT_EQ(interrupted.Finish().exitCode, 130);
}

}  // namespace
}  // namespace orlix
