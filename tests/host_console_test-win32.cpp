// What ends orlixmake.exe from its console: Ctrl-C and Ctrl-Break sent to
// a build as a user sends them, and the events that close the console,
// which take the path of Ctrl-Break.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "host/interrupt.h"
#include "platform/os.h"
#include "tests/support/host_run.h"
#include "tests/support/test_support.h"

namespace orlix {
namespace {

using test::HostProcess;
using test::Outcome;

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
    const std::string project = test::CopyOfExampleForOmtool(dir);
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

}  // namespace
}  // namespace orlix
