// What the runners ask of the system before their tools start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "runner/runner_pool.h"
#include "tests/support/test_support.h"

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

// Whether the kernel keeps a process's exit status for its pidfd once
// another wait has reaped it (Linux 6.15 on): where it does not, a status
// that the host's wait took is lost, and the runner says so.
bool KernelKeepsExitStatus() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0u));
  waitpid(child, nullptr, 0);
  if (pidfd < 0) return false;
  struct {
    uint64_t mask;
    char rest[64];
  } info = {uint64_t{1} << 3, {}};
  const bool kept = ioctl(pidfd, _IOWR(0xFF, 11, char[72]), &info) == 0 && (info.mask & 8) != 0;
  close(pidfd);
  return kept;
}

// A host that ignores SIGCHLD has the kernel reap its children at once; one
// that reaps every child may come before the runner. Either way the report
// is the tool's, and gcc's good object stays.
TEST(RunnerHost, ReportsTheToolsExitCodeWhateverTheHostDoesWithSIGCHLD) {
  struct Case {
    const char* name;
    const char* sigchld;
    std::string compiler;
    const char* parameters;
    const char* printed;
  } cases[] = {
      {"gcc, ignored", "ignore", "gcc", "-c a.c -o Debug/a.o",
       "report: a process, exit code 0, output \"\"\nobject: there\n"},
      {"gcc, reaped", "reap", "gcc", "-c a.c -o Debug/a.o",
       "report: a process, exit code 0, output \"\"\nobject: there\n"},
      {"an exit code, ignored", "ignore", test::QuotedToolPath(), "exit 7",
       "report: a process, exit code 7, output \"\"\nobject: missing\n"},
      {"an exit code, reaped", "reap", test::QuotedToolPath(), "say x exit 7",
       "report: a process, exit code 7, output \"x\n\"\nobject: missing\n"},
      {"a signal, reaped", "reap", "sh", "-c \"kill -9 $$\"",
       "report: a process, exit code 137, output \"\"\nobject: missing\n"},
  };
  if (!KernelKeepsExitStatus()) GTEST_SKIP() << "the kernel keeps no exit status for a pidfd";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::WriteFile(dir / "a.c", "int a(void) { return 1; }\n");
    test::MakeDirectory(dir / "Debug");
    EXPECT_EQ(
        test::OutputOf("runner_host", {test::LibraryPath(), c.compiler, c.sigchld, c.parameters},
                       dir.path()),
        c.printed);
  }
}

// Where the kernel gives no pidfd, a status that the host's wait took is
// lost: the report says so, and is never taken for a success.
TEST(RunnerHost, SaysWhenTheHostsWaitTookTheToolsExitStatus) {
  test::TempDir dir;
  test::WriteFile(dir / "a.c", "int a(void) { return 1; }\n");
  test::MakeDirectory(dir / "Debug");
  EXPECT_EQ(
      test::OutputOf("runner_host",
                     {test::LibraryPath(), "gcc", "ignore-without-pidfd", "-c a.c -o Debug/a.o"},
                     dir.path()),
      "report: a process, exit code 10, output \"\n[the tool's exit status was lost: another "
      "wait of this process took it]\n\"\nobject: missing\n");
}

}  // namespace
}  // namespace orlix
