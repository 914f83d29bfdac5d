// Parallel builds through orlixmake: the failure limit, and compiles spread
// over a compile server (distcc) or reused from a cache (ccache), for real.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/host_run.h"
#include "tests/support/test_support.h"

// Runs orlixmake on the fixture's project and judges each build by its exit code, its output and
// the steps it ran. For the launchers, the evidence comes from outside orlixmake as well:
// distccd's log and ccache's own counters show that the compiles went through them. The distcc
// test has a fixed order: find a directory the server can reach, pick a port, start the server,
// wait for its log to say that it listens, build, stop the server, then read the log. Tests whose
// launcher is not installed are skipped.
extern char** environ;

namespace orlix {
namespace {

namespace fs = std::filesystem;
using test::Orlixmake;
using test::Outcome;
using test::Ran;

class Parallel : public test::HostProject {};

// Compares whole step texts, such as "CC src/main.c", so part of a step's name does not match.
bool RanStep(const Outcome& outcome, const std::string& step) {
  std::vector<std::string> ran = Ran(outcome);
  return std::find(ran.begin(), ran.end(), step) != ran.end();
}

// Two builds of one broken project: greet.c does not compile, so neither may reach the link. They
// differ in -k: without it the failure stops the build, with -k 0 the other sources are still
// compiled.
TEST_F(Parallel, AFailureStopsTheBuildUnlessToldToKeepGoing) {
  Edit("src/greet.c", "void greet", "syntax error here void greet");
  Outcome stop = Orlixmake(project_, {"build", "-j4"});
  EXPECT_EQ(stop.exitCode, 1);
  EXPECT_NE(stop.output.find("FAILED: CC src/greet.c"), std::string::npos) << stop.output;
  EXPECT_NE(stop.output.find("orlixmake: build stopped: subcommand failed"), std::string::npos);
  EXPECT_FALSE(RanStep(stop, "LINK Debug/hello"));

  // Objects that the first build finished could count as up to date, and their steps would then be
  // absent from the second build's list. Without Debug, every compile is due again.
  fs::remove_all(project_ + "Debug");
  Outcome keepGoing = Orlixmake(project_, {"build", "-j4", "-k", "0"});
  EXPECT_EQ(keepGoing.exitCode, 1);
  for (const char* step : {"CC src/main.c", "CXX src/counter.cpp", "AS src/sum.s"})
    EXPECT_TRUE(RanStep(keepGoing, step)) << step;
  EXPECT_TRUE(fs::exists(project_ + "Debug/counter.o"));
  EXPECT_FALSE(RanStep(keepGoing, "LINK Debug/hello"));  // nothing to link from
}

// The shell's exit status decides. The name goes into the command unquoted, so it must be a plain
// word.
bool Installed(const char* program) {
  return std::system((std::string("command -v ") + program + " > /dev/null 2>&1").c_str()) == 0;
}

// A port nobody listens on now.
int FreePort() {
  // The zeroed address leaves the port at 0, for which bind picks a free one; getsockname then
  // reads it back, in network byte order. The socket is closed before the return so that the
  // server can bind the same port.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  close(s);
  return ntohs(address.sin_port);
}

// A directory of its own below the first of TMPDIR, /tmp and /var/tmp that
// every user can pass through, open to every user: distccd started as root
// drops to nobody, who can reach no private directory (a checkout below a
// mktemp -d, a TMPDIR of mode 0700). Empty when there is no such place.
std::string DirectoryForAnotherUser() {
  std::vector<std::string> bases = {"/tmp", "/var/tmp"};
  // TMPDIR is tried before the other two; set but empty, it counts as unset.
  if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0')
    bases.insert(bases.begin(), tmp);
  for (const std::string& base : bases) {
    bool passable = access(base.c_str(), W_OK | X_OK) == 0;
    // Climbs from the base to the root, as another user needs the execute bit on every directory
    // of the path: /tmp passes when both / and /tmp have it, while a parent of mode 0700 rules the
    // base out. The root is its own parent, so without the break the climb would never end.
    for (fs::path at = fs::absolute(base); passable; at = at.parent_path()) {
      struct stat facts;
      passable = stat(at.c_str(), &facts) == 0 && (facts.st_mode & S_IXOTH) != 0;
      if (at == at.root_path()) break;
    }
    if (!passable) continue;
    // mkdtemp fills in the X's in place and makes the directory with mode 0700, hence the chmod,
    // which the umask does not narrow.
    std::string pattern = base + "/orlixmake-distcc-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr || chmod(pattern.c_str(), 0777) != 0) continue;
    return pattern + "/";
  }
  return "";
}

TEST_F(Parallel, CompilesGoToADistccServer) {
  if (!Installed("distccd") || !Installed("distcc"))
    GTEST_SKIP() << "scripts/bootstrap installs distcc";
  // The server's log and its temporary files lie where the server can reach
  // them, whoever it runs as.
  const std::string shared = DirectoryForAnotherUser();
  if (shared.empty())
    GTEST_SKIP() << "no directory that distccd, run as nobody, can reach: TMPDIR, /tmp and "
                    "/var/tmp are each closed to other users or not writable";
  // The destructor also runs when a failed ASSERT or FAIL returns early. It takes the overload
  // with an error code, as an exception leaving a destructor would end the program.
  struct RemovedAtEnd {
    std::string path;
    ~RemovedAtEnd() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } removed{shared};
  const std::string log = shared + "distccd.log";
  // Made beforehand and writable by everyone, so that the server can write it as nobody and the
  // wait below has a file to read from its first round.
  test::WriteFile(log, "");
  chmod(log.c_str(), 0666);
  const std::string port = std::to_string(FreePort());
  std::vector<std::string> args = {"distccd",
                                   "--daemon",
                                   "--no-detach",
                                   "--listen",
                                   "127.0.0.1",
                                   "--port",
                                   port,
                                   "--allow",
                                   "127.0.0.1",
                                   "--log-file=" + log,
                                   "--log-level=info",
                                   "--user",
                                   "nobody",
                                   "--enable-tcp-insecure"};
  // The array points into the strings of args, which must not change or go away before the spawn.
  // The closing null marks its end; envp below is built the same way.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  // The inherited TMPDIR is left out, so that the server sees one value alone, the shared
  // directory.
  std::vector<std::string> environment = {"TMPDIR=" + shared};
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string(*e).rfind("TMPDIR=", 0) != 0) environment.push_back(*e);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  pid_t server = 0;
  ASSERT_EQ(posix_spawnp(&server, "distccd", nullptr, nullptr, argv.data(), envp.data()), 0);
  // Waits at most 250 times 20 ms, about 5 seconds, for the server's log; a build started earlier
  // could find nobody on the port.
  for (int i = 0; i < 250 && test::ReadFile(log).find("listening") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The server is stopped and reaped before FAIL leaves the test, or it would outlive it.
  if (test::ReadFile(log).find("listening") == std::string::npos) {
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    FAIL() << "distccd did not start listening:\n" << test::ReadFile(log);
  }

  // distcc keeps its locks below DISTCC_DIR, by default in a home that may
  // be read-only.
  test::MakeDirectory(dir_ / "distcc");
  // DISTCC_FALLBACK=0 keeps distcc from compiling locally when the server fails, which would let
  // the build succeed without it. The /4 lets the host take four jobs at once, as many as -j4
  // starts.
  Outcome built = Orlixmake(project_, {"build", "-j4", "--launcher", "distcc"},
                            {"DISTCC_HOSTS=127.0.0.1:" + port + "/4", "DISTCC_FALLBACK=0",
                             "DISTCC_DIR=" + (dir_ / "distcc")});
  // Comes before the first assertion on the build, so that a failed one leaves no server running.
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  ASSERT_EQ(built.exitCode, 0) << built.output << test::ReadFile(log);
  std::string served = test::ReadFile(log);
  for (const char* source : {"src/main.c", "src/greet.c", "src/counter.cpp"}) {
    EXPECT_NE(served.find(std::string("COMPILE_OK exit:0")), std::string::npos);
    EXPECT_NE(served.find(source), std::string::npos) << source << "\n" << served;
  }
  // The launcher must stand before the compiler's absolute path in the printed commands.
  EXPECT_NE(Orlixmake(project_, {"commands", "--launcher", "distcc"}).output.find("distcc /"),
            std::string::npos);
}

// The cache lies in the test's own directory and starts empty: the first rebuild fills it, the
// second must find its objects there. The launcher is named in the project file here, not on the
// command line.
TEST_F(Parallel, ASecondBuildThroughCcacheHitsTheCache) {
  if (!Installed("ccache")) GTEST_SKIP() << "scripts/bootstrap installs ccache";
  const std::string cache = dir_ / "ccache";
  Edit("hello.oxp", "<Toolchain ", "<Toolchain Launcher=\"ccache\" ");
  const std::vector<std::string> env = {"CCACHE_DIR=" + cache};
  ASSERT_EQ(Orlixmake(project_, {"rebuild"}, env).exitCode, 0);
  Outcome again = Orlixmake(project_, {"rebuild"}, env);
  ASSERT_EQ(again.exitCode, 0) << again.output;
  std::string stats =
      "CCACHE_DIR='" + cache + "' ccache --print-stats > '" + (dir_ / "stats") + "'";
  ASSERT_EQ(std::system(stats.c_str()), 0);
  std::string text = test::ReadFile(dir_ / "stats");
  // The statistics are lines of a name, a tab and a number. The searched text is 17 characters
  // long with its tab, so at + 17 is the number's first digit, and atoi stops at the line's end.
  size_t at = text.find("direct_cache_hit\t");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_GE(std::atoi(text.c_str() + at + 17), 3) << text;  // main, greet, counter
}

}  // namespace
}  // namespace orlix
