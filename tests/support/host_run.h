// orlixmake run as its users run it: a process of its own, on a copy of the
// example project, its output in a pipe or on a terminal.
#ifndef ORLIXMAKE_TESTS_SUPPORT_HOST_RUN_H_
#define ORLIXMAKE_TESTS_SUPPORT_HOST_RUN_H_

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace orlix {
namespace test {

struct Outcome {
  std::string output;  // standard output and error together
  int exitCode;        // 128 and the signal for one ended by a signal
};

class HostProcess {
 public:
  // Starts orlixmake -C dir with arguments; environment entries
  // ("NAME=value") are added to this process's. terminal: its output goes
  // to a pseudo-terminal instead of a pipe (POSIX); on Windows it runs with
  // a console of its own, its output still in the pipe, so that console
  // events can be sent to it.
  HostProcess(const std::vector<std::string>& arguments, const std::string& dir,
              const std::vector<std::string>& environment = {}, bool terminal = false);
  ~HostProcess();
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  uint32_t pid() const { return pid_; }
  // Reads what it prints until text is among it; false when it is not
  // there within ten seconds. What was read stays for Finish.
  bool AwaitOutput(const std::string& text);
  // Reads everything it prints and waits for it to end; a process that has
  // not ended within guard is killed, and ends with 128 + SIGKILL (POSIX) or
  // 137 (Windows).
  Outcome Finish(std::chrono::seconds guard = std::chrono::seconds(300));

 private:
  // Reads into said_ until done says so, the output closes or deadline
  // passes: whether done did.
  bool ReadUntil(std::chrono::steady_clock::time_point deadline, const std::function<bool()>& done);

  // Reads what is there, waiting at most until deadline: false when
  // nothing came, closed_ set once the output is closed.
  bool ReadSome(std::chrono::steady_clock::time_point deadline);
  // Ends the process and waits for it: its exit code.
  int Reap(bool kill);

  uint32_t pid_ = 0;
  intptr_t output_ = -1;   // the read end: a descriptor or a handle
  uintptr_t process_ = 0;  // the process's handle on Windows
  std::string said_;
  bool closed_ = false;  // all it prints was read
};

Outcome Orlixmake(const std::string& dir, const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment = {});

// The steps that a build's output says ran ("CC src/main.c", ...), sorted:
// with tools side by side, the order they end in is theirs.
std::vector<std::string> Ran(const Outcome& outcome);
// steps sorted, to compare with Ran.
std::vector<std::string> Steps(std::vector<std::string> steps);

// Runs command in dir as the system runs a tool's command (through the
// shell on POSIX, as a command line on Windows) and returns what it printed.
std::string ThroughTheShell(const std::string& command, const TempDir& dir);

// Waits up to ten seconds for a process to be gone.
bool AwaitGone(uint32_t pid);

// A copy of the example project's own files in dir, in a directory with
// blanks in its name; its path, with a final "/".
std::string CopyOfExample(const TempDir& dir);

// A copy of examples/shapes in dir, a workspace of a static library and two
// programs that link it, in a directory with blanks in its name; its path,
// with a final "/".
std::string CopyOfShapes(const TempDir& dir);

// A copy of the example project in a directory with blanks in its name.
class HostProject : public ::testing::Test {
 protected:
  void SetUp() override;

  std::string Read(const std::string& name) { return ReadFile(project_ + name); }
  void Edit(const std::string& name, const std::string& from, const std::string& to);
  void MakeNewer(const std::string& name);
  // An executable script in the project.
  void Script(const std::string& name, const std::string& text);
  // The pid that a script wrote into the file name, once it is there.
  uint32_t AwaitPid(const std::string& name);

  TempDir dir_;
  std::string project_;
};

// How a project file names what its tools read and write: with orlixmake's
// placeholders, or as an IDE writes it, each File's own command naming its
// source and object and the link naming every object.
enum class ProjectShape { kPlaceholders, kCommandPerFile };

// The example's sources copied into the directory dir (its path with a
// final "/"), with a project file hello.oxp of that shape whose
// every tool is omtool: compiles copy a source and its headers, the link
// joins the objects. Its path, in a directory with blanks in its name, with a final "/".
std::string CopyOfExampleForOmtool(const std::string& dir,
                                   ProjectShape shape = ProjectShape::kPlaceholders);

// The steps of a build of the whole example.
extern const std::vector<std::string> kEverything;

}  // namespace test
}  // namespace orlix

#endif  // ORLIXMAKE_TESTS_SUPPORT_HOST_RUN_H_
