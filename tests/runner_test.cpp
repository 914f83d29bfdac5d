#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/os.h"
#include "runner/bounded_output.h"
#include "runner/single_cmder.h"
#include "tests/support/failing_allocations.h"
#include "tests/support/test_support.h"

namespace orlix {
namespace {

using Clock = std::chrono::steady_clock;
using test::ToolCommand;

class RecordingRunner : public CSingleCmder {
 public:
  using CSingleCmder::CSingleCmder;
  std::vector<std::string> errors;

 protected:
  void OnError(const char* message) override { errors.push_back(message); }
};

std::string Alphabet(size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

struct Result {
  std::string output;
  uint32_t processId;
  uint32_t exitCode;
};

Result RunOnce(CSingleCmder& runner, const std::string& command, const char* dir = nullptr,
               const char* env = nullptr) {
  runner.Run(command.c_str(), dir, env);
  Result r{runner.GetOutput(), 0, 0};
  runner.GetResult(&r.processId, &r.exitCode);
  return r;
}

// Waits up to ten seconds (a hang guard) for a process to end.
bool Ends(uint32_t processId) {
  for (int i = 0; i < 1000 && test::ProcessRunning(processId); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return !test::ProcessRunning(processId);
}

// The process id a "spawn" or "daemon" step printed first; 0 if none.
uint32_t PrintedProcessId(const std::string& output) {
  return static_cast<uint32_t>(std::strtoul(output.c_str(), nullptr, 10));
}

TEST(Runner, CapturesOutputAndExitCodes) {
  struct Case {
    const char* steps;
    std::string output;
    uint32_t exitCode;
  } cases[] = {
      {"exit 0", "", 0},
      {"out 10", Alphabet(10), 0},
      {"err 5 exit 3", Alphabet(5), 3},
      {"say one warn two say three warn four", "one\ntwo\nthree\nfour\n", 0},  // one pipe, in order
      {"exit 255", "", 255},
      {"nul", "abcdef", 0},  // only the NUL bytes are dropped
      {"nul nul out 3", "abcdefabcdefabc", 0},
      {"out 4096", Alphabet(4096), 0},  // whole 512-byte reads, one after another
      {"stdin", "stdin 0\n", 0},        // standard input is empty
  };
  RecordingRunner runner;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    Result r = RunOnce(runner, ToolCommand(c.steps));
    EXPECT_EQ(r.output, c.output);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_NE(r.processId, 0u);
  }
  EXPECT_TRUE(runner.errors.empty());
}

TEST(Runner, SplitsTheCommandLineAsTheCRuntimeDoesAndRunsNoShell) {
  // The tool is the process started, and its words arrive as the C
  // runtime splits a command line, on every system: what a shell would
  // take for an operator, an expansion or a glob is a character of a word.
  struct Case {
    const char* name;
    const char* words;
    const char* said;
  } cases[] = {
      {"blanks and tabs", "  pid\tsay  two", nullptr},
      {"double quotes", "say \"a b\" say a\"b c\"d", "a b\nab cd\n"},
      {"backslashes", "say a\\b say \\\"q\\\" say \"c:\\\\\"", "a\\b\n\"q\"\nc:\\\n"},
      {"single quotes", "say 'a say b'", "'a\nb'\n"},
      {"a shell's characters", "say ;touch say `x` say $(y) say a&&b say |c say >d say <e say *",
       ";touch\n`x`\n$(y)\na&&b\n|c\n>d\n<e\n*\n"},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSingleCmder runner;
    Result r = RunOnce(runner, ToolCommand(c.words), dir.path().c_str());
    EXPECT_EQ(r.output, c.said != nullptr ? c.said : std::to_string(r.processId) + "\ntwo\n");
    EXPECT_EQ(r.exitCode, 0u);
  }
  for (const char* made : {"d", "touch", "x", "y"}) EXPECT_FALSE(test::Exists(dir / made)) << made;
}

TEST(Runner, CapturesLargeOutputWithoutDeadlock) {
  const size_t kSize = 16u << 20;
  CSingleCmder runner;
  Result r = RunOnce(runner, ToolCommand("out " + std::to_string(kSize) + " err 7"));
  ASSERT_EQ(r.output.size(), kSize + 7);
  EXPECT_EQ(r.output.compare(0, 100, Alphabet(100)), 0);
  EXPECT_EQ(r.output.substr(kSize), Alphabet(7));
  EXPECT_EQ(r.exitCode, 0u);
}

TEST(Runner, KeepsTheFirstAndLastPartsOfOutputPastItsLimit) {
  struct Case {
    const char* name;
    const char* steps;
    std::string output;
  } cases[] = {
      {"within the limit", "out 1000", Alphabet(1000)},
      {"past it", "out 10000", Alphabet(500) + LeftOutLine(9000) + Alphabet(10000).substr(9500)},
      {"NUL bytes are not counted", "nul nul", "abcdefabcdef"},
      {"far past it in small writes", "out 300 err 300 out 300 err 300 out 300 err 300 out 300",
       Alphabet(300) + Alphabet(200) + LeftOutLine(1100) + Alphabet(300).substr(100) +
           Alphabet(300)},
  };
  CSingleCmder runner(CSingleCmder::kDefaultWaitMilliseconds, 1000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = RunOnce(runner, ToolCommand(c.steps));
    EXPECT_EQ(r.output, c.output);
    EXPECT_EQ(r.exitCode, 0u);
  }
}

TEST(Runner, RunsSeveralToolsAtOnce) {
  // Each tool but the last waits until the test has seen the next one end:
  // run one after another, the first would wait for a minute and end first.
  test::TempDir dir;
  CSingleCmder runners[3];
  CSingleCmder* running[3];
  for (int i = 0; i < 3; ++i) {
    const std::string awaits =
        i < 2 ? "await \"" + (dir / std::to_string(i)) + "\" " : std::string();
    runners[i].Start(ToolCommand(awaits + "say " + std::to_string(i)).c_str(), nullptr, nullptr);
    running[i] = &runners[i];
  }
  std::vector<int> ended;
  while (ended.size() < 3) {
    CSingleCmder::WaitForAny(running, 3, -1);
    for (int i = 0; i < 3; ++i) {
      if (!runners[i].Done() || std::find(ended.begin(), ended.end(), i) != ended.end()) continue;
      ended.push_back(i);
      if (i > 0) test::WriteFile(dir / std::to_string(i - 1), "");
    }
  }
  EXPECT_EQ(ended, (std::vector<int>{2, 1, 0}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(runners[i].GetOutput(), std::to_string(i) + "\n");

  // A wait with a time limit returns when it is over, and a done runner at once.
  CSingleCmder slow;
  slow.Start(ToolCommand("sleep 30000").c_str(), nullptr, nullptr);
  CSingleCmder* one = &slow;
  CSingleCmder::WaitForAny(&one, 1, 20);
  EXPECT_FALSE(slow.Done());
  EXPECT_EQ(slow.Terminate(), 1);
  CSingleCmder::WaitForAny(&one, 1, -1);
  EXPECT_TRUE(slow.Done());

  // Waits that do not wait still see a tool end that came between them.
  CSingleCmder quick;
  quick.Start(ToolCommand("say 3").c_str(), nullptr, nullptr);
  CSingleCmder* polled = &quick;
  for (int i = 0; i < 1000 && !quick.Done(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    CSingleCmder::WaitForAny(&polled, 1, 0);
  }
  EXPECT_TRUE(quick.Done());
}

TEST(Runner, ReadsForAtMostTheWaitOnceTheToolHasEnded) {
  // The tool ends at once; its grandchild keeps the output for 30 s.
  RecordingRunner runner(300);
  auto start = Clock::now();
  Result r = RunOnce(runner, ToolCommand("spawn 30000 say parent"));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(r.exitCode, 0u);
  EXPECT_NE(r.output.find("parent\n"), std::string::npos);
  EXPECT_TRUE(runner.errors.empty());
  runner.Terminate();  // the grandchild is no longer the runner's
  uint32_t grandchild = PrintedProcessId(r.output);
  EXPECT_TRUE(test::ProcessRunning(grandchild));
  test::EndProcess(grandchild);
}

TEST(Runner, EndsARunWhenMemoryRunsOutAndLeavesNothingBehind) {
  CSingleCmder runner;
  RunOnce(runner, ToolCommand("exit 0"));  // the first run may set up what stays
  int before = test::OpenHandleCount();
  const std::string command = ToolCommand("out 8000000 sleep 30000");
  {
    test::FailingAllocations failing(size_t{1} << 20);
    runner.Run(command.c_str(), nullptr, nullptr);
  }
  Result r{runner.GetOutput(), 0, 0};
  runner.GetResult(&r.processId, &r.exitCode);
  EXPECT_EQ(r.exitCode, CSingleCmder::kOutOfMemoryExitCode);
  EXPECT_NE(r.processId, 0u);
  EXPECT_TRUE(Ends(r.processId));
  EXPECT_TRUE(test::ProcessGone(r.processId));
  EXPECT_EQ(test::OpenHandleCount(), before);
  EXPECT_EQ(RunOnce(runner, ToolCommand("say again")).output, "again\n");
}

TEST(Runner, RunsInTheGivenDirectoryWithTheGivenEnvironment) {
  test::TempDir dir;
  std::string wanted = dir.path().substr(0, dir.path().size() - 1);
  CSingleCmder runner;
  Result r = RunOnce(runner, ToolCommand("cwd"), wanted.c_str());
  // The temporary directory may be reached through a link; compare the real paths.
  test::ChangeDir(wanted);
  std::string real = test::CurrentDir();
  test::ChangeDir(test::ExecutableDir());
  EXPECT_EQ(r.output, real + "\n");

  const char block[] = "ORLIX_PROBE=from block\0OTHER=1\0";
  EXPECT_EQ(RunOnce(runner, ToolCommand("env ORLIX_PROBE"), nullptr, block).output, "from block\n");

  os::SetEnv("ORLIX_PROBE", "inherited");
  EXPECT_EQ(RunOnce(runner, ToolCommand("env ORLIX_PROBE")).output, "inherited\n");
}

TEST(Runner, FailedStartsReportProcessIdZeroAndAnError) {
  test::TempDir dir;
  const std::string missingDir = dir / "missing";
  const std::string missingProgram = dir / "no-such-tool";
  const std::string directory = dir.path().substr(0, dir.path().size() - 1);
  struct Case {
    const char* name;
    std::string command;
    const char* dir;
  } cases[] = {
      {"empty", "", nullptr},
      {"blank", "   ", nullptr},
      {"missing directory", ToolCommand("exit 0"), missingDir.c_str()},
      {"missing program", missingProgram + " arg", nullptr},
      {"program not on the search path", "no-such-tool-anywhere arg", nullptr},
      {"a directory", directory, nullptr},
      {"a quoted missing program", "\"" + missingProgram + "\" arg", nullptr},
      {"a quoted directory", "\"" + directory + "\"", nullptr},
      // What a File without parameters for the configuration is compiled with.
      {"the text for a missing parameter",
       "Parameter does not exists as <CPARAM TargetName=\"Debug\">", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingRunner runner;
    Result before = RunOnce(runner, ToolCommand("exit 0"));
    ASSERT_NE(before.processId, 0u);
    Result r = RunOnce(runner, c.command, c.dir);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.processId, 0u);
    EXPECT_NE(r.exitCode, 0u);
    EXPECT_EQ(runner.errors, std::vector<std::string>{"CreateProcess failed"});
  }
}

TEST(Runner, AnOverlongCommandLineRunsWholeOrFailsToStart) {
  // Beyond what the system takes (32767 characters on Windows, 128 KiB for
  // one argument on Linux), though Wine takes it.
  const std::string text(200000, 'x');
  RecordingRunner runner;
  Result r = RunOnce(runner, ToolCommand("say " + text));
  if (r.processId == 0) {
    EXPECT_NE(r.exitCode, 0u);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(runner.errors, std::vector<std::string>{"CreateProcess failed"});
  } else {
    EXPECT_EQ(r.output, text + "\n");
  }
}

TEST(Runner, KeepsReadingWhileAGrandchildHoldsTheOutput) {
  CSingleCmder runner;
  auto start = Clock::now();
  Result r = RunOnce(runner, ToolCommand("spawn 700 say parent"));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(600));
  EXPECT_EQ(r.exitCode, 0u);
}

TEST(Runner, TimesOutWhenTheOutputClosesButTheChildStays) {
  if (test::UnderWine()) {
    // Wine's hidden console for a windowless child holds the pipe open until
    // the child ends, so the output never closes first there.
    GTEST_SKIP() << "the output of a windowless child closes only when it ends under Wine";
  }
  RecordingRunner runner(100);
  Result r = RunOnce(runner, ToolCommand("say bye close sleep 800"));
  EXPECT_EQ(r.output, "bye\n");
  EXPECT_EQ(r.exitCode, CSingleCmder::kStillActive);
  EXPECT_EQ(runner.errors, std::vector<std::string>{"dealing with the source file was time out!"});
  EXPECT_TRUE(test::ProcessRunning(r.processId));  // not terminated
  EXPECT_EQ(runner.Terminate(), 0);                // and no longer held

  // Once it has ended, it is reaped: no zombie stays.
  ASSERT_TRUE(Ends(r.processId));
  RunOnce(runner, ToolCommand("exit 0"));
  EXPECT_TRUE(test::ProcessGone(r.processId));

  // One that would live on is ended when the build ends: nothing outlives it.
  Result stays = RunOnce(runner, ToolCommand("close sleep 30000"));
  ASSERT_EQ(stays.exitCode, CSingleCmder::kStillActive);
  EXPECT_TRUE(test::ProcessRunning(stays.processId));
  runner.EndAbandoned();
  EXPECT_TRUE(test::ProcessGone(stays.processId));
}

TEST(Runner, ChildrenInheritNothingButTheirOutput) {
  uintptr_t inheritable = test::OpenInheritable();
  CSingleCmder runner;
  Result r = RunOnce(runner, ToolCommand("isopen " + std::to_string(inheritable)));
  test::CloseInheritable(inheritable);
  EXPECT_EQ(r.output, "closed\n");
}

TEST(Runner, LeaksNoHandles) {
  CSingleCmder runner;
  RunOnce(runner, ToolCommand("exit 0"));  // the first run may set up what stays
  int before = test::OpenHandleCount();
  for (const std::string& command : {ToolCommand("out 100 exit 2"), std::string(""),
                                     ToolCommand("spawn 10"), ToolCommand("say x")}) {
    RunOnce(runner, command);
    RunOnce(runner, command, "/no/such/directory");
    const std::string hungry = command + " out 100000";
    test::FailingAllocations failing(64);  // memory runs out before or during the run
    runner.Run(hungry.c_str(), nullptr, nullptr);
  }
  EXPECT_EQ(test::OpenHandleCount(), before);
}

TEST(RunnerTerminate, WithNothingRunningReturnsZero) {
  CSingleCmder runner;
  EXPECT_EQ(runner.Terminate(), 0);
  RunOnce(runner, ToolCommand("exit 0"));
  EXPECT_EQ(runner.Terminate(), 0);
}

// Runs the tool with steps, which touch the file "started" once the tool is
// under way, and terminates it from another thread as soon as it is.
struct TerminatedRun {
  Result result;
  int terminated;
  Clock::duration took;
};

TerminatedRun TerminateDuring(CSingleCmder& runner, const std::string& steps) {
  test::TempDir dir;
  const std::string started = dir / "started";
  std::atomic<int> terminated{0};
  std::thread aborter([&] {
    if (test::AwaitFile(started)) terminated = runner.Terminate();
  });
  auto start = Clock::now();
  Result r = RunOnce(runner, ToolCommand(std::string(steps).replace(steps.find("STARTED"), 7,
                                                                    "\"" + started + "\"")));
  auto took = Clock::now() - start;
  aborter.join();
  return {r, terminated.load(), took};
}

// Terminate reached the tool, and the run ended long before the tool's
// 30 s sleep would have (a hang guard, not a measure of speed).
void ExpectEndedPromptly(const TerminatedRun& run) {
  EXPECT_EQ(run.terminated, 1);
  EXPECT_LT(run.took, std::chrono::seconds(20));
}

TEST(RunnerTerminate, EndsTheToolWhileItRuns) {
  CSingleCmder runner;
  TerminatedRun run = TerminateDuring(runner, "say started touch STARTED sleep 30000");
  ExpectEndedPromptly(run);
  EXPECT_EQ(run.result.output, "started\n");
  EXPECT_EQ(run.result.exitCode, CSingleCmder::kTerminatedExitCode);
  EXPECT_TRUE(Ends(run.result.processId));
}

TEST(RunnerTerminate, EndsTheWholeTreeWhileAGrandchildHoldsTheOutput) {
  CSingleCmder runner;
  TerminatedRun run = TerminateDuring(runner, "spawn 30000 touch STARTED sleep 30000");
  ExpectEndedPromptly(run);
  EXPECT_NE(run.result.exitCode, 0u);
  uint32_t grandchild = PrintedProcessId(run.result.output);
  ASSERT_NE(grandchild, 0u);
  EXPECT_TRUE(Ends(grandchild));
  EXPECT_TRUE(Ends(run.result.processId));
}

TEST(RunnerTerminate, AsksTheToolToEndBeforeItKillsIt) {
  if (CSingleCmder::kTerminatedExitCode == 1) GTEST_SKIP() << "Windows ends the job at once";
  test::TempDir dir;
  const std::string cleaned = dir / "cleaned up";
  CSingleCmder runner;
  TerminatedRun gentle =
      TerminateDuring(runner, "onterm \"" + cleaned + "\" touch STARTED sleep 30000");
  EXPECT_EQ(gentle.terminated, 1);
  EXPECT_TRUE(test::AwaitFile(cleaned));  // it had the time to clean up
  EXPECT_EQ(gentle.result.exitCode, CSingleCmder::kTerminatedExitCode);

  // A tool that ignores the request is killed after the delay.
  TerminatedRun deaf = TerminateDuring(runner, "ignoreterm touch STARTED sleep 30000");
  EXPECT_EQ(deaf.terminated, 1);
  EXPECT_GE(deaf.took, std::chrono::milliseconds(CSingleCmder::kKillDelayMilliseconds));
  EXPECT_LT(deaf.took, std::chrono::seconds(10));
  EXPECT_EQ(deaf.result.exitCode, CSingleCmder::kTerminatedExitCode);
  EXPECT_TRUE(Ends(deaf.result.processId));

  // A copy the tool started, deaf to the request (the tool ignored it when
  // it started the copy), is killed after the delay too, however soon the
  // tool itself ended: once the run is over, nothing of it runs.
  const std::string toolEnded = dir / "the tool ended";
  TerminatedRun left = TerminateDuring(
      runner, "ignoreterm spawn 30000 onterm \"" + toolEnded + "\" touch STARTED sleep 30000");
  EXPECT_EQ(left.terminated, 1);
  EXPECT_TRUE(test::Exists(toolEnded));
  const uint32_t copy = PrintedProcessId(left.result.output);
  ASSERT_NE(copy, 0u);
  EXPECT_FALSE(test::ProcessRunning(copy));
  test::EndProcess(copy);  // what a failure left
}

TEST(RunnerTerminate, StopsReadingWhenAnEscapedProcessHoldsTheOutput) {
  // The daemon leaves the tool's process group, so Terminate does not reach
  // it, and keeps the pipe; the run ends with the tool all the same.
  CSingleCmder runner;
  TerminatedRun run = TerminateDuring(runner, "daemon 30000 touch STARTED sleep 30000");
  ExpectEndedPromptly(run);
  EXPECT_EQ(run.result.exitCode, CSingleCmder::kTerminatedExitCode);
  uint32_t daemon = PrintedProcessId(run.result.output);
  ASSERT_NE(daemon, 0u);
  test::EndProcess(daemon);
}

}  // namespace
}  // namespace orlix
