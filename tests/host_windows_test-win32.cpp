// What only Windows does to orlixmake.exe: Ctrl-C and Ctrl-Break sent to a
// build through its console as a user sends them, the events that close
// the console (which take the path of Ctrl-Break), and what Windows makes
// hostile: names of devices, names it cuts short, long paths, another
// program holding orlixmake's files open, a tool that opens a window.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/interrupt.h"
#include "platform/os.h"
#include "tests/support/host_run.h"
#include "tests/support/test_support.h"

namespace orlix {
namespace {

using test::HostProcess;
using test::Orlixmake;
using test::Outcome;
using test::Ran;

// Runs the helper that attaches to the console of process and sends event
// there: its exit code.
DWORD SendConsoleEvent(uint32_t process, DWORD event) {
  std::string line = os::QuoteWord(test::ExecutableDir() + "console_event.exe") + " " +
                     std::to_string(process) + " " + std::to_string(event);

  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &startup, &info))
    return 100;
  WaitForSingleObject(info.hProcess, 60000);
  DWORD code = 101;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return code;
}

TEST(ConsoleEvents, CtrlCAndCtrlBreakEndTheToolsAndExitAsSignalsDo) {
  struct Case {
    const char* name;
    DWORD event;
    int exitCode;  // the Linux host's for SIGINT and SIGTERM
    const char* said;
  } cases[] = {
      {"Ctrl-C", CTRL_C_EVENT, 130, "orlixmake: interrupted (Ctrl-C)"},
      {"Ctrl-Break", CTRL_BREAK_EVENT, 143, "orlixmake: terminated (Ctrl-Break)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string project = test::CopyOfExampleForOmtool(dir.path());
    std::string text = test::ReadFile(project + "hello.oxp");
    const std::string compile = "CParam=\"compile";
    text.replace(text.find(compile), compile.size(), "CParam=\"pids tool.pid sleep 60000 compile");
    test::WriteFile(project + "hello.oxp", text);

    HostProcess host({"build", "-j", "1"}, project, {}, true);
    ASSERT_TRUE(test::AwaitFile(project + "tool.pid"));
    const uint32_t tool =
        static_cast<uint32_t>(std::atol(test::ReadFile(project + "tool.pid").c_str()));
    const DWORD sent = SendConsoleEvent(host.pid(), c.event);
    // Wine's consoles take no Ctrl-Break from another process; what the
    // host does with one is tested directly below.
    if (sent == 4 && c.event == CTRL_BREAK_EVENT && test::UnderWine()) continue;
    ASSERT_EQ(sent, 0u);
    // A guard against a hang, far below the tool's minute.
    Outcome outcome = host.Finish(std::chrono::seconds(30));
    EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.output;
    EXPECT_NE(outcome.output.find(c.said), std::string::npos) << outcome.output;
    EXPECT_TRUE(test::AwaitGone(tool));
    EXPECT_FALSE(std::filesystem::exists(project + "Debug/main.o"));
  }
}

TEST(ConsoleEvents, AClosedConsoleEndsTheBuildAsCtrlBreakDoes) {
  struct Case {
    DWORD event;
    const char* said;
    bool endsProcess;  // the system ends orlixmake once the handler returns
  } cases[] = {
      {CTRL_BREAK_EVENT, "terminated (Ctrl-Break)", false},
      {CTRL_CLOSE_EVENT, "terminated (its console window was closed)", true},
      {CTRL_LOGOFF_EVENT, "terminated (the user logged off)", true},
      {CTRL_SHUTDOWN_EVENT, "terminated (the system shuts down)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    std::atomic<int> aborts{0};
    InterruptWatcher watcher([&aborts] { ++aborts; });
    // The system calls the handler on a thread of its own.
    std::atomic<bool> returned{false};
    bool taken = false;
    std::thread handler([&] {
      taken = watcher.Deliver(static_cast<int>(c.event));
      returned = true;
    });
    EXPECT_TRUE(test::Await([&aborts] { return aborts.load() > 0; }, 10));
    EXPECT_EQ(watcher.signal(), 15);  // SIGTERM's, so exit code 143
    EXPECT_EQ(watcher.Description(), c.said);
    // Where the process ends once the handler returns, it returns only
    // after the build stopped, so that the tools are ended and the end said.
    if (c.endsProcess) {
      EXPECT_FALSE(returned.load());
    }
    watcher.Stop();
    handler.join();
    EXPECT_TRUE(taken);
  }
}

class WindowsBuild : public test::HostProject {
 protected:
  void SetUp() override { project_ = test::CopyOfExampleForOmtool(dir_.path()); }
};

TEST_F(WindowsBuild, AToolOpensAWindowIsStartedHidden) {
  Edit("hello.oxp", "CParam=\"compile", "CParam=\"window compile");
  Outcome outcome = Orlixmake(project_, {"build", "-j", "1"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
  EXPECT_NE(outcome.output.find("window hidden"), std::string::npos) << outcome.output;
  EXPECT_EQ(outcome.output.find("window shown"), std::string::npos) << outcome.output;
}

TEST_F(WindowsBuild, NamesThatWindowsCannotKeepAreMistakes) {
  const std::string file = "RelativePath=\"src/main.c\" Output=\"main.o\"";
  struct Case {
    const char* name;
    std::string file;
    std::string said;  // after "hello.oxp:"
  } cases[] = {
      {"a source named as a device", "RelativePath=\"src/CON.c\" Output=\"main.o\"",
       "the source src/CON.c cannot be read: CON.c is the name of a device on Windows"},
      {"a header named as a device", "RelativePath=\"include/aux.h\" Output=\"main.o\"",
       "the source include/aux.h cannot be read: aux.h is the name of a device on Windows"},
      {"an Output with a trailing dot", "RelativePath=\"src/main.c\" Output=\"main.o.\"",
       "the object Debug/main.o. cannot be written: main.o. ends in a dot or a blank"},
      {"an Output with a trailing blank", "RelativePath=\"src/main.c\" Output=\"main.o \"",
       "the object Debug/main.o  cannot be written: main.o  ends in a dot or a blank"},
  };
  const std::string original = Read("hello.oxp");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = original;
    test::WriteFile(project_ + "hello.oxp", text.replace(text.find(file), file.size(), c.file));
    Outcome outcome = Orlixmake(project_, {"build"});
    EXPECT_EQ(outcome.exitCode, 2) << outcome.output;
    EXPECT_NE(test::Slashed(outcome.output).find(c.said), std::string::npos) << outcome.output;
    EXPECT_FALSE(std::filesystem::exists(project_ + "Debug"));
  }
}

// The system's words for a tool that is no program name a file ("%1 is not
// a valid Win32 application"): the tool's name stands there.
TEST_F(WindowsBuild, AToolThatIsNoProgramIsNamedInTheReasonItDidNotStart) {
  test::WriteFile(project_ + "notaprogram.exe", "not a program\n");
  Edit("hello.oxp", "Compiler=\"" + test::Utf8(test::ToolPath()) + "\"",
       "Compiler=\"notaprogram.exe\"");
  Outcome outcome = Orlixmake(project_, {"build", "-j", "1"});
  EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
  const size_t why = outcome.output.find("the tool did not start: ");
  ASSERT_NE(why, std::string::npos) << outcome.output;
  const std::string reason = outcome.output.substr(why, outcome.output.find('\n', why) - why);
  EXPECT_NE(reason.find("notaprogram.exe"), std::string::npos) << reason;
  EXPECT_EQ(reason.find('%'), std::string::npos) << reason;
}

TEST_F(WindowsBuild, OutputsThatDifferInLetterCaseAreOneFile) {
  Edit("hello.oxp", "Output=\"greet.o\"", "Output=\"MAIN.O\"");
  Outcome outcome = Orlixmake(project_, {"build"});
  EXPECT_EQ(outcome.exitCode, 2) << outcome.output;
  EXPECT_NE(
      test::Slashed(outcome.output).find("the object Debug/MAIN.O is the Output of the File at"),
      std::string::npos)
      << outcome.output;
}

TEST_F(WindowsBuild, OffersItsSlotsToItsToolsAsMakeForWindowsDoes) {
  // A tool that prints the slots it was offered; a nested orlixmake takes
  // them as OmtoolBuild.TakesItsSlotsFromMakesJobserverAndGivesThemBack
  // shows.
  Edit("hello.oxp", "CParam=\"compile", "CParam=\"env MAKEFLAGS compile");
  Outcome outcome = Orlixmake(project_, {"build", "-j", "3"}, {"MAKEFLAGS="});
  ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
  const std::string flag = " -j3 --jobserver-auth=";
  const size_t at = outcome.output.find(flag);
  ASSERT_NE(at, std::string::npos) << outcome.output;
  const size_t begin = at + flag.size();
  const std::string name = outcome.output.substr(begin, outcome.output.find('\n', begin) - begin);
  // A semaphore's name, not make's fifo or descriptors, and gone with the run.
  EXPECT_EQ(name.find_first_of(":,/\\ "), std::string::npos) << name;
  EXPECT_EQ(OpenSemaphoreA(SYNCHRONIZE, FALSE, name.c_str()), nullptr) << name;
}

TEST_F(WindowsBuild, TakesBackslashesAndDrivesOnTheCommandLine) {
  std::string project = project_ + "hello.oxp";
  std::replace(project.begin(), project.end(), '/', '\\');
  ASSERT_EQ(project.compare(1, 2, ":\\"), 0) << project;  // C:\...
  Outcome check = Orlixmake(project_, {"check", "-p", project});
  EXPECT_EQ(check.exitCode, 1) << check.output;
  EXPECT_NE(check.output.find("5 of 5 files out of date"), std::string::npos) << check.output;
  for (const char* name : {"src\\counter.cpp", "SRC/Counter.CPP", ".\\src\\..\\src\\counter.cpp"}) {
    SCOPED_TRACE(name);
    Outcome compile = Orlixmake(project_, {"compile", name, "-p", project});
    EXPECT_EQ(compile.exitCode, 0) << compile.output;
    EXPECT_EQ(Ran(compile), std::vector<std::string>{"CXX src/counter.cpp"});
  }
}

TEST_F(WindowsBuild, AnotherProgramHoldingTheLockOpenDoesNotHoldTheLock) {
  ASSERT_EQ(Orlixmake(project_, {"build"}).exitCode, 0);
  // Open as an editor or a virus scanner opens it: sharing everything.
  HANDLE held = CreateFileA((project_ + "Debug/.orlixmake_lock").c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  Edit("src/greet.h", "#endif", "/* edited */\n#endif");
  Outcome outcome = Orlixmake(project_, {"build"});
  CloseHandle(held);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
  EXPECT_EQ(outcome.output.find("waiting"), std::string::npos) << outcome.output;
  EXPECT_EQ(Ran(outcome), test::Steps({"CC src/main.c", "CC src/greet.c", "LINK Debug/hello"}));
}

TEST_F(WindowsBuild, ALogWithCrlfLineEndsIsBegunAfresh) {
  ASSERT_EQ(Orlixmake(project_, {"build"}).exitCode, 0);
  std::string log = Read("Debug/.orlixmake_log"), crlf;
  for (char c : log) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  test::WriteFile(project_ + "Debug/.orlixmake_log", crlf);
  // Its first line names no log orlixmake knows: it vouches for nothing,
  // everything is built again, and the log written afresh holds.
  Outcome outcome = Orlixmake(project_, {"build"});
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
  EXPECT_EQ(Ran(outcome), test::kEverything);
  EXPECT_EQ(Read("Debug/.orlixmake_log").find('\r'), std::string::npos);
  EXPECT_EQ(Orlixmake(project_, {"build"}).output, "orlixmake: no work to do\n");
}

TEST(WindowsPaths, AProjectOnAPathOf300CharactersIsRefusedWithTheSystemsReason) {
  test::TempDir dir;
  std::string deep = dir.path();
  while (deep.size() < 300) deep += std::string(40, 'd') + "\\";
  std::filesystem::create_directories(deep);
  const std::string project = test::CopyOfExampleForOmtool(deep);
  // Windows takes no current directory this long: said so, and nothing
  // is made.
  Outcome outcome = Orlixmake(project, {"build"});
  EXPECT_EQ(outcome.exitCode, 2) << outcome.output;
  EXPECT_NE(outcome.output.find("cannot change to " + project + ": "), std::string::npos)
      << outcome.output;
  EXPECT_EQ(outcome.output.find("No such file"), std::string::npos) << outcome.output;
  EXPECT_FALSE(std::filesystem::exists(project + "Debug"));
}

}  // namespace
}  // namespace orlix
