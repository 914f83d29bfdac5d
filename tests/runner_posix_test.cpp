// What the runners ask of the system before their tools start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "runner/runner_pool.h"

namespace orlix {
namespace {

// The size of this process's table of descriptors; 0 when the system does
// not say.
size_t DescriptorTableSize() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.compare(0, 7, "FDSize:") == 0) return std::stoul(line.substr(7));
  }
  return 0;
}

// A start that grows the table in a process of several threads waits for
// all of them: a pool that grows makes the room first, for two
// descriptors a run beside those already open.
TEST(RunnerPool, MakesRoomForItsRunsDescriptorsAsItGrows) {
  if (DescriptorTableSize() == 0) GTEST_SKIP() << "the system does not say";
  const int lowest = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(lowest, 0);
  close(lowest);
  const size_t runs = CSingleCmder::kMaxSideBySide;
  RunnerPool pool;
  ASSERT_EQ(pool.Reserve(runs), runs);
  EXPECT_GE(DescriptorTableSize(), static_cast<size_t>(lowest) + 2 * runs);
}

}  // namespace
}  // namespace orlix
