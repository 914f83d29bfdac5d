// What the runners ask of the system before their tools start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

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

// New descriptors take the lowest that are not open, wherever the open ones
// stand: with a block held open above the lowest free one, as a parent may
// leave it, the room counts only those that are free, and as many
// descriptors as it was made for open without the table growing.
TEST(CSingleCmder, MakesItsRoomAmongTheDescriptorsThatAreNotOpen) {
  const size_t size = DescriptorTableSize();
  if (size == 0) GTEST_SKIP() << "the system does not say";
  const int lowest = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(lowest, 0);
  // Every descriptor above the lowest taken, but the table's last two.
  std::vector<int> held;
  for (int fd; (fd = fcntl(lowest, F_DUPFD_CLOEXEC, lowest + 1)) < static_cast<int>(size) - 2;)
    held.push_back(fd);
  close(static_cast<int>(size) - 2);
  close(lowest);
  const size_t runs = 4;
  CSingleCmder::MakeRoomFor(runs);
  const size_t made = DescriptorTableSize();
  for (size_t i = 0; i < 2 * runs + CSingleCmder::kHeldBesideRuns; ++i)
    held.push_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
  EXPECT_EQ(DescriptorTableSize(), made);
  for (int fd : held) close(fd);
}

}  // namespace
}  // namespace orlix
