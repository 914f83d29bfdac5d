// orlixmake against a hostile world: signals of every kind, a kill outright,
// tools that leave processes holding their output, headers that are no
// files, file times in the future, and places it cannot write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/host_run.h"
#include "tests/support/test_support.h"

namespace orlix {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test::HostProcess;
using test::Orlixmake;
using test::Outcome;
using test::Ran;

// Puts orlixmake into situations where a build could hang, leave processes behind or pass a
// failure off as success. The tests use scripts in place of the compiler that record their process
// ids, so that a test knows when a tool is running and can look for it afterwards. They then
// signal the host, or run it against FIFOs, devices and blocked paths, and check the exit code,
// the messages and what is left. Time limits guard against a hang, not against slowness. InGroups
// searches /proc for survivors of the tools' process groups.
class HostileWorld : public test::HostProject {};

TEST_F(HostileWorld, EverySignalThatWouldEndTheHostEndsItsToolFirst) {
  // The exec keeps the shell's process id, so the id in the file is that of the sleep.
  Script("slowcc", "echo $$ > slowcc.pid\nexec sleep 30\n");
  Edit("hello.oxp", "Compiler=\"gcc\"", "Compiler=\"./slowcc\"");
  for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2}) {
    SCOPED_TRACE(strsignal(signal));
    // Without this AwaitPid could read the id left by the signal before, and the new host would be
    // signalled before its tool had started.
    fs::remove(project_ + "slowcc.pid");
    HostProcess host({"build", "-j1"}, project_);
    pid_t tool = AwaitPid("slowcc.pid");
    ASSERT_GT(tool, 0);
    kill(host.pid(), signal);
    Outcome outcome = host.Finish();
    // The shell's convention: SIGINT is 2 and gives 130, SIGTERM is 15 and gives 143.
    EXPECT_EQ(outcome.exitCode, 128 + signal) << outcome.output;
    if (signal == SIGTERM) {
      EXPECT_NE(outcome.output.find("orlixmake: terminated (SIGTERM)"), std::string::npos);
    }
    EXPECT_TRUE(test::AwaitGone(tool));
  }
}

TEST_F(HostileWorld, AStepThatRunsForeverEndsWithEverythingItStarted) {
  // The step starts a process that ignores SIGTERM, then waits for it; the
  // step itself ends at the first request, what it started only when
  // killed. Its output closed, the step overruns the runner's wait.
  const struct {
    const char* name;
    int signal;  // sent once the process is there; 0: none
    bool closesOutput;
    int exitCode;
    const char* said;
  } cases[] = {
      {"SIGTERM", SIGTERM, false, 128 + SIGTERM, "orlixmake: terminated (SIGTERM)"},
      {"SIGINT", SIGINT, false, 128 + SIGINT, "orlixmake: interrupted (Ctrl-C)"},
      {"its time-out", 0, true, 1,
       "FAILED: GEN gen.h (it closed its output but did not end in time)"},
  };
  Edit("hello.oxp", "<Files>", "<Step Command=\"sh forever.sh\" Outputs=\"gen.h\"/><Files>");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(project_ + "left.pid");
    test::WriteFile(project_ + "forever.sh",
                    std::string(c.closesOutput ? "exec >/dev/null 2>&1\n" : "") +
                        "sh -c 'trap \"\" TERM INT; echo $$ > left.pid; "
                        "while :; do sleep 1; done' &\nwait\n");
    HostProcess host({"build"}, project_);
    const pid_t left = AwaitPid("left.pid");
    ASSERT_GT(left, 0);
    if (c.signal != 0) kill(host.pid(), c.signal);
    Outcome outcome = host.Finish();
    EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.output;
    EXPECT_NE(outcome.output.find(c.said), std::string::npos) << outcome.output;
    EXPECT_TRUE(test::AwaitGone(left));
    kill(left, SIGKILL);  // what a failure left
  }
}

// By setsid the daemon leaves the tool's session and process group, so ending that group does not
// reach it, and it still holds the output. A host that waited for the end of that output would
// wait out the 30 s.
TEST_F(HostileWorld, ADaemonThatKeepsTheOutputDoesNotHoldAnInterruptedBuild) {
  Script("daemoncc",
         "setsid sleep 30 &\necho $! > daemon.pid\necho $$ > daemoncc.pid\nexec sleep 30\n");
  Edit("hello.oxp", "Compiler=\"gcc\"", "Compiler=\"./daemoncc\"");
  HostProcess host({"build", "-j1"}, project_);
  // The script writes this id last, so daemon.pid has been written by the time it can be read.
  ASSERT_GT(AwaitPid("daemoncc.pid"), 0);
  pid_t daemon = AwaitPid("daemon.pid");
  auto start = Clock::now();
  kill(host.pid(), SIGINT);
  Outcome outcome = host.Finish();
  // A guard against a hang: the daemon keeps the output open for 30 s.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(outcome.exitCode, 130);
  // Nothing else ends the daemon, so the test does.
  if (daemon > 0) kill(daemon, SIGKILL);
}

TEST_F(HostileWorld, HeadersThatAreNoFilesAreNotRead) {
  // Opening a FIFO for reading waits until someone opens it for writing, and /dev/zero has no end:
  // reading either one as a header would hang the host or fill its memory.
  ASSERT_EQ(mkfifo((project_ + "src/fifo.h").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", project_ + "src/zero.h");
  // Under a condition the compiler finds false and the scan cannot know.
  Edit("src/main.c", "#include",
       "#if __LINE__ < 0\n#include \"fifo.h\"\n#include \"zero.h\"\n#endif\n#include");
  auto start = Clock::now();
  ASSERT_EQ(Orlixmake(project_, {"build"}).exitCode, 0);
  Outcome check = Orlixmake(project_, {"check"});
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  EXPECT_NE(check.output.find("src/fifo.h (included by src/main.c) cannot be read"),
            std::string::npos)
      << check.output;
  EXPECT_NE(check.output.find("src/zero.h (included by src/main.c) cannot be read"),
            std::string::npos);
  // The warnings alone do not make a file out of date.
  EXPECT_EQ(check.exitCode, 0);
}

// A compiler whose dependency file lists a FIFO, which no one ever writes
// to: it is never opened, and is no reason to compile again.
TEST_F(HostileWorld, AFifoThatTheDependencyFileListsIsNeverOpenedAndSettles) {
  ASSERT_EQ(mkfifo((project_ + "pipe").c_str(), 0644), 0);
  Script("pipecc",
         "gcc \"$@\" || exit\n"
         "while [ $# -gt 0 ]; do\n"
         "  if [ \"$1\" = -o ]; then echo \"$2: pipe\" >> \"${2%.o}.d\"; fi\n"
         "  shift\n"
         "done\n");
  Edit("hello.oxp", "Compiler=\"gcc\"", "Compiler=\"./pipecc\"");
  // No gcc by its name: the command asks for the dependency file itself.
  Edit("hello.oxp", "-g -O0 -Wall\"\n", "-g -O0 -Wall -MMD\"\n");
  ASSERT_EQ(Orlixmake(project_, {"build"}).exitCode, 0);
  const std::string listed = test::ReadFile(project_ + "Debug/main.d");
  ASSERT_NE(listed.find("src/main.c"), std::string::npos) << listed;
  ASSERT_NE(listed.find("Debug/main.o: pipe"), std::string::npos) << listed;
  for (int i = 0; i < 2; ++i) {
    Outcome again = Orlixmake(project_, {"build"});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.output, "orlixmake: no work to do\n");
  }
}

TEST_F(HostileWorld, AFileTimeInTheFutureIsSaid) {
  ASSERT_EQ(Orlixmake(project_, {"build"}).exitCode, 0);
  // An hour ahead, far more than the clocks of a file system and the system could differ by
  // chance.
  test::SetModificationTime(project_ + "src/greet.h", std::time(nullptr) + 3600, 0);
  Outcome build = Orlixmake(project_, {"build"});
  EXPECT_NE(build.output.find("warning: file 'src/greet.h' has modification time"),
            std::string::npos)
      << build.output;
  EXPECT_NE(build.output.find("s in the future"), std::string::npos);
}

TEST_F(HostileWorld, WhatCannotBeWrittenIsAFailureNotASuccess) {
  // A directory under the file's name makes the write fail whoever runs the test; permission bits
  // would not stop root.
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

TEST_F(HostileWorld, ShellCharactersInParametersRunNothing) {
  // No shell reads a compile's command: gcc gets every word, and finds no
  // file "`touch".
  Edit("hello.oxp", "CParam=\"-c $(Source) -o $(Object) -g -O0 -Wall\"",
       "CParam=\"-c $(Source) -o $(Object) `touch PWNED1` ;touch PWNED2 &amp;&amp;touch PWNED3"
       " |touch PWNED4 &gt;PWNED5 *\"");
  Outcome build = Orlixmake(project_, {"build"});
  EXPECT_EQ(build.exitCode, 1);
  EXPECT_NE(build.output.find("`touch: linker input file not found"), std::string::npos)
      << build.output;
  for (const char* made : {"PWNED1", "PWNED2", "PWNED3", "PWNED4", "PWNED5"}) {
    EXPECT_FALSE(fs::exists(project_ + made)) << made;
  }
}

// Exit code 2 sets a mistake in the project apart from a failed build, and the missing object
// shows that no compile ran before the mistake was found.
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

TEST_F(HostileWorld, ADirectoryAPatternCannotReadStopsTheBuildBeforeTheLink) {
  fs::create_directories(project_ + "src/more");
  test::WriteFile(project_ + "src/more/more.c", "int more(void) { return 1; }\n");
  Edit("hello.oxp", "<File FileType=\"2\"",
       "<Glob FileType=\"1\" Pattern=\"src/**/more*.c\"/><File FileType=\"2\"");
  ASSERT_EQ(Orlixmake(project_, {"build"}).exitCode, 0);
  const std::string program = Read("Debug/hello");
  const auto built = fs::last_write_time(project_ + "Debug/hello");

  // With work to do: a build that went on would compile and link.
  Edit("src/main.c", "int main", "int unused(void) { return 0; }\nint main");
  test::UnlistableDirectory unlistable(project_ + "src/more");
  if (!unlistable.holds()) GTEST_SKIP() << "every directory can be listed here";
  Outcome outcome = Orlixmake(project_, {"build"});
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_NE(outcome.output.find("hello.oxp:16:24: error: the pattern src/**/more*.c cannot read "
                                "the directory src/more: Permission denied"),
            std::string::npos)
      << outcome.output;
  EXPECT_EQ(Ran(outcome), std::vector<std::string>{});
  EXPECT_EQ(Read("Debug/hello"), program);
  EXPECT_EQ(fs::last_write_time(project_ + "Debug/hello"), built);
}

TEST_F(HostileWorld, ACacheChangedInPlaceDuringTheBuildIsNotBelieved) {
  // Another process works on the cache file while the first compile runs:
  // the run has read it before, and must not read it again.
  const struct {
    const char* name;
    const char* damage;
  } cases[] = {
      {"cut short", "truncate -s 0 Debug/.orlixmake_deps"},
      {"cut to a page", "truncate -s 4096 Debug/.orlixmake_deps"},
      // Its header line kept: what follows is not as orlixmake wrote it.
      {"written over in place",
       "dd if=/dev/urandom of=Debug/.orlixmake_deps bs=1024 seek=1 "
       "count=$(($(stat -c %s Debug/.orlixmake_deps) / 1024 - 1)) conv=notrunc 2>/dev/null"},
  };
  Edit("hello.oxp", "Compiler=\"gcc\"", "Compiler=\"./damagecc\"");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(project_ + "Debug");
    Script("damagecc", "exec gcc \"$@\"\n");
    ASSERT_EQ(Orlixmake(project_, {"build"}).exitCode, 0);
    ASSERT_GT(fs::file_size(project_ + "Debug/.orlixmake_deps"), 8192u);
    fs::remove(project_ + "damaged");
    Script("damagecc", std::string("[ -e damaged ] || { ") + c.damage +
                           "; touch damaged; }\nexec gcc \"$@\"\n");
    test::WriteFile(project_ + "src/greet.h", Read("src/greet.h") + "\n");
    Outcome build = Orlixmake(project_, {"build", "-j1"});
    EXPECT_EQ(build.exitCode, 0) << build.output;
    EXPECT_TRUE(fs::exists(project_ + "damaged"));
    // The next runs take the file for no cache, or for the one this run
    // wrote, and decide right.
    Outcome again = Orlixmake(project_, {"build"});
    EXPECT_EQ(again.exitCode, 0) << again.output;
    Outcome check = Orlixmake(project_, {"check"});
    EXPECT_EQ(check.exitCode, 0) << check.output;
  }
}

// The processes, zombies aside, whose process group is one of groups.
std::vector<pid_t> InGroups(const std::set<pid_t>& groups) {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Only the directories of /proc whose names are all digits are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // Read by the system's calls: a process may end while it is read.
    char buffer[1024];
    const int fd = open((entry.path() / "stat").c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t n = fd < 0 ? -1 : read(fd, buffer, sizeof buffer - 1);
    if (fd >= 0) close(fd);
    // A failed open or read gives -1, which becomes an empty string here and is skipped below as a
    // process that is gone.
    const std::string stat(buffer, static_cast<size_t>(std::max<ssize_t>(n, 0)));
    // The command name stands in parentheses and may itself hold blanks or a parenthesis, so the
    // fields are counted from the last one. In "42 (a) b) S 1 40" that leaves state S, parent 1
    // and group 40.
    const size_t command = stat.rfind(')');
    if (command == std::string::npos) continue;  // gone meanwhile
    std::istringstream fields(stat.substr(command + 1));
    char state = 0;
    pid_t parent = 0, group = 0;
    fields >> state >> parent >> group;
    // A zombie has already ended and merely waits to be collected, so it is not a survivor.
    if (state != 'Z' && groups.count(group) != 0) found.push_back(std::stoi(name));
  }
  return found;
}

TEST_F(HostileWorld, NothingOfItsToolsOutlivesAHostKilledOutright) {
  // Sixteen compiles at once, each held by its compiler proper (cc1)
  // opening a FIFO that nobody writes; each tool names its process group.
  const int kFiles = 16;
  fs::create_directories(project_ + "many");
  std::string files;
  for (int i = 0; i < kFiles; ++i) {
    const std::string n = std::to_string(i);
    test::WriteFile(project_ + "many/f" + n + ".c", "int f" + n + "(void) { return " + n + "; }\n");
    files += "<File FileType=\"1\" RelativePath=\"many/f" + n + ".c\" Output=\"f" + n + ".o\"/>";
  }
  test::WriteFile(project_ + "many/main.c", "int main(void) { return 0; }\n");
  fs::create_directories(project_ + "groups");
  // The file's name is the shell's process id, which gcc takes over by the exec. It can serve as a
  // group id because each tool leads a process group of its own.
  Script("groupcc", "echo $$ > \"groups/$$\"\nexec gcc \"$@\"\n");
  ASSERT_EQ(mkfifo((project_ + "many/block.h").c_str(), 0644), 0);
  test::WriteFile(project_ + "many.oxp",
                  "<OrlixProject><Toolchain Compiler=\"./groupcc\"/><Files>" + files +
                      "<File FileType=\"1\" RelativePath=\"many/main.c\" Output=\"main.o\"/>"
                      "</Files><Configurations><Configuration Name=\"Debug\" "
                      "CParam=\"-c $(Source) -o $(Object) -include many/block.h\" "
                      "LinkParam=\"$(Objects) -o $(Config)/many\"/></Configurations>"
                      "</OrlixProject>");
  // A killed host leaves its job slots' pipe: in the project's directory.
  HostProcess host({"build", "-p", "many.oxp", "-j16"}, project_, {"TMPDIR=" + project_});
  std::set<pid_t> groups;
  auto compiling = [&] {
    // Filled afresh at each call, and left holding the groups of the last one for the search after
    // the kill.
    groups.clear();
    for (const auto& entry : fs::directory_iterator(project_ + "groups"))
      groups.insert(std::stoi(entry.path().filename().string()));
    // Sixteen tools at once, each group holding gcc and the cc1 it started.
    return groups.size() >= 16 && InGroups(groups).size() >= 2 * 16;
  };
  auto until = Clock::now() + std::chrono::seconds(30);
  while (!compiling() && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Asked once more, because the loop also ends when its time is up.
  ASSERT_TRUE(compiling()) << groups.size() << " tools started";

  kill(host.pid(), SIGKILL);
  // SIGKILL cannot be caught, so the host has no chance to end its tools itself; whatever ends
  // them must work without it.
  EXPECT_EQ(host.Finish().exitCode, 128 + SIGKILL);
  until = Clock::now() + std::chrono::seconds(30);
  while (!InGroups(groups).empty() && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::vector<pid_t> left = InGroups(groups);
  EXPECT_TRUE(left.empty()) << left.size() << " processes of the tools' groups live on";
  // Leaves nothing running on the machine even when the test fails.
  for (pid_t p : left) kill(p, SIGKILL);

  // The next build is whole and right.
  fs::remove(project_ + "many/block.h");
  // An ordinary empty header takes the place of the FIFO, so the same compiles can now finish.
  test::WriteFile(project_ + "many/block.h", "");
  Outcome next = Orlixmake(project_, {"build", "-p", "many.oxp"});
  EXPECT_EQ(next.exitCode, 0) << next.output;
  // Sixteen generated files, main.c and the link make 18 steps: no object of the killed build was
  // taken as finished.
  EXPECT_EQ(Ran(next).size(), static_cast<size_t>(kFiles + 2)) << next.output;
  EXPECT_EQ(std::system(("'" + project_ + "Debug/many'").c_str()), 0);
}

}  // namespace
}  // namespace orlix
