// A host killed outright while it builds: nothing its tools started may
// live on. The host is build_host, a program of the suites, killed as a
// user or the system kills a program that hangs (SIGKILL,
// TerminateProcess), so that no code of the library runs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

namespace orlix {
namespace {

TEST(KilledHost, TakesItsToolsAndWhatTheyStartedAlong) {
  test::TempDir dir;
  const int kTools = 4;
  std::vector<std::string> arguments = {std::to_string(kTools), test::ToolCommand("exit 0")};
  for (int i = 0; i < kTools; ++i) {
    // The tool and a copy it starts, both of which would sleep a minute.
    arguments.push_back(
        test::ToolCommand("spawn 60000 pids \"" + (dir / std::to_string(i)) + "\" sleep 60000"));
  }
  test::ChildProcess host("build_host", arguments, dir.path(), dir / "output");
  ASSERT_TRUE(test::Await(
      [&] {
        for (int i = 0; i < kTools; ++i) {
          if (!test::Exists(dir / std::to_string(i))) return false;
        }
        return true;
      },
      30))
      << test::ReadFile(dir / "output");
  std::vector<uint32_t> started;
  for (int i = 0; i < kTools; ++i) {
    std::istringstream ids(test::ReadFile(dir / std::to_string(i)));
    for (uint32_t id; ids >> id;) started.push_back(id);
  }
  ASSERT_EQ(started.size(), 2u * kTools);

  host.Kill();
  host.Wait();
  EXPECT_TRUE(test::Await(
      [&] {
        for (uint32_t id : started) {
          if (test::ProcessRunning(id)) return false;
        }
        return true;
      },
      30));
  for (uint32_t id : started) test::EndProcess(id);  // what a failure left
}

}  // namespace
}  // namespace orlix
