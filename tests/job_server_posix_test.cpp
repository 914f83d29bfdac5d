// make's jobserver on POSIX: the forms make 4.3 and 4.4 hand out and
// nothing else, the host's descriptors left as they were, and a build
// under the installed GNU make that runs no more tools than make's slots.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "runner/job_server.h"
#include "tests/support/test_support.h"

namespace orlix {
namespace {

std::string Pair(int r, int w) { return std::to_string(r) + "," + std::to_string(w); }

TEST(JobServerAuth, TheFormsMakeHandsOutAndNothingElse) {
  test::TempDir dir;
  int pipe[2], other[2];
  ASSERT_EQ(::pipe(pipe), 0);
  ASSERT_EQ(::pipe(other), 0);
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  test::WriteFile(dir / "file", "");
  const int file = open((dir / "file").c_str(), O_RDWR);
  const int closed = dup(pipe[0]);
  close(closed);
  struct Case {
    const char* name;
    std::string auth;
    bool usable;
  } cases[] = {
      {"make 4.3's pipe", Pair(pipe[0], pipe[1]), true},
      {"its ends swapped", Pair(pipe[1], pipe[0]), false},
      {"a closed descriptor", Pair(closed, pipe[1]), false},
      {"a regular file", Pair(file, file), false},
      {"the ends of two pipes", Pair(pipe[0], other[1]), false},
      {"make's jobserver turned off", "-1,-1", false},
      {"make 4.4's named pipe", "fifo:" + fifo, true},
      {"a named pipe that is missing", "fifo:" + dir / "missing", false},
      {"a regular file for a named pipe", "fifo:" + dir / "file", false},
      {"a directory for a named pipe", "fifo:" + dir.path(), false},
      {"no path", "fifo:", false},
      {"one number", std::to_string(pipe[0]), false},
      {"no second number", std::to_string(pipe[0]) + ",", false},
      {"three numbers", Pair(pipe[0], pipe[1]) + ",9", false},
      {"a word", "jobserver", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(JobServer::Open(c.auth) != nullptr, c.usable);
  }
  for (int fd : {pipe[0], pipe[1], other[0], other[1], file}) close(fd);
}

TEST(JobServerAuth, TheHostsDescriptorsStayAsTheyWere) {
  // make's ends are blocking and stay so; the library reads through a
  // description of its own, so that an empty pipe never stalls it.
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  ASSERT_EQ(write(pipe[1], "x", 1), 1);
  const int readFlags = fcntl(pipe[0], F_GETFL);
  const int writeFlags = fcntl(pipe[1], F_GETFL);
  {
    std::unique_ptr<JobServer> server = JobServer::Open(Pair(pipe[0], pipe[1]));
    ASSERT_NE(server, nullptr);
    EXPECT_TRUE(server->TryTake());
    EXPECT_FALSE(server->TryTake());
    EXPECT_EQ(fcntl(pipe[0], F_GETFL), readFlags);
    EXPECT_EQ(fcntl(pipe[1], F_GETFL), writeFlags);
  }
  // Gone, it gave back what it held, and left make's ends open.
  char token = 0;
  EXPECT_EQ(read(pipe[0], &token, 1), 1);
  EXPECT_EQ(token, 'x');
  EXPECT_EQ(close(pipe[0]), 0);
  EXPECT_EQ(close(pipe[1]), 0);
}

// The text quoted as one word for a POSIX shell.
std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

TEST(JobServerUnderMake, NeverMoreToolsThanMakesSlots) {
  // Two builds of twelve Files at eight jobs each, side by side under
  // make -j4: together never more than four tools.
  // Every path is quoted for the shell that runs make's recipes, and in the
  // Files' commands, as the checkout may lie below a blank.
  test::TempDir dir;
  const std::string stamps = "\"" + dir / "stamps" + "\"";
  const std::string tool = "\"" + test::ToolPath() + "\"";
  std::string files;
  for (int i = 0; i < 12; ++i)
    files += " " + ShellQuoted(tool + " started " + stamps + " sleep 100 ended " + stamps);
  const std::string host = ShellQuoted(test::ExecutableDir() + "build_host");
  std::string makefile = ".PHONY: all a b\nall: a b\n";
  for (const char* target : {"a", "b"}) {
    test::MakeDirectory(dir / target);
    makefile +=
        std::string(target) + ":\n\t+cd " + target + " && " + host + " 8 true" + files + "\n";
  }
  test::WriteFile(dir / "Makefile", makefile);
  const std::string command =
      "make -s -j4 -C " + ShellQuoted(dir.path()) + " > " + ShellQuoted(dir / "make.log") + " 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << test::ReadFile(dir / "make.log");
  EXPECT_LE(test::MostAtOnce(dir / "stamps"), 4);
  EXPECT_GE(test::MostAtOnce(dir / "stamps"), 1);
}

}  // namespace
}  // namespace orlix
