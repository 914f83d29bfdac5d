// What the suites need from the machine they run on: where the built library
// and helper tool are, a loaded copy of the library, temporary directories,
// file times, and counts of open descriptors and running processes.
// test_support-posix.cpp and test_support-win32.cpp implement it.
#ifndef ORLIXMAKE_TESTS_SUPPORT_TEST_SUPPORT_H_
#define ORLIXMAKE_TESTS_SUPPORT_TEST_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "orlixmake/abi.h"

namespace orlix {
namespace test {

// The directory of the running test program, with a trailing separator.
std::string ExecutableDir();

// The helper tool's path, and a command line that runs it with arguments.
std::string ToolPath();
// The helper tool's path in double quotes, as one word of a command line
// wherever the checkout lies (a blank in its path).
std::string QuotedToolPath();
std::string ToolCommand(const std::string& arguments);

// The built shared library's path.
std::string LibraryPath();

// The built shared library, loaded for the object's lifetime: a fresh copy of
// the library's state each time, since unloading destroys it.
class LoadedLibrary {
 public:
  LoadedLibrary();
  ~LoadedLibrary();
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  OrlixMakeEntryFn entry() const { return entry_; }

 private:
  void* handle_ = nullptr;
  OrlixMakeEntryFn entry_ = nullptr;
};

// A fresh directory, removed with its contents on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory, with a trailing separator.
  const std::string& path() const { return path_; }
  // path() followed by name.
  std::string operator/(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::string& contents);

// A file of a test's fixture: its path '/' separated, its time relative to
// the time the test counts from.
struct TimedFile {
  std::string path;
  std::string contents;
  int64_t seconds;
  int64_t nanoseconds = 0;
};
// path with the system's separator.
std::string NativePath(std::string path);
// A path of the source tree, which the build names in UTF-8, in the text of
// this system's narrow file calls (the ANSI code page on Windows), so that a
// checkout below a letter beyond ASCII is found.
std::string SourceTreePath(const std::string& utf8);
// Narrow text of this system's file calls in UTF-8, as a project file that
// declares that encoding must hold it.
std::string Utf8(const std::string& native);
// Writes file (making its directory) and sets its time to base + its own.
void WriteTimedFile(const TimedFile& file, int64_t base);
bool Exists(const std::string& path);
std::string ReadFile(const std::string& path);
void MakeDirectory(const std::string& path);

// Sets a file's modification time: seconds since 1970 and a fraction in
// nanoseconds (rounded down to 100 ns where the system keeps no finer time).
void SetModificationTime(const std::string& path, int64_t seconds, int64_t nanoseconds);

// Waits up to ten seconds for a file to appear; whether it did.
bool AwaitFile(const std::string& path);
// Waits up to seconds (a hang guard) until done answers true; whether it did.
bool Await(const std::function<bool()>& done, int seconds);

std::string CurrentDir();
void ChangeDir(const std::string& path);

// Makes dir current while it lives, then the directory before it again.
class InDirectory {
 public:
  explicit InDirectory(const std::string& dir) : saved_(CurrentDir()) { ChangeDir(dir); }
  ~InDirectory() { ChangeDir(saved_); }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::string saved_;
};

// How many descriptors or handles this process has open.
int OpenHandleCount();
// Opens a descriptor or handle that children would inherit, unless the
// runner keeps it from them; its number, and closing it again.
uintptr_t OpenInheritable();
void CloseInheritable(uintptr_t number);

// The memory this process holds, in bytes: its resident set (POSIX), the
// private memory committed to it (Windows).
size_t ProcessMemory();
// Whether the suites run under a sanitizer, whose allocator holds on to
// what was freed (and the library then carries no C++ runtime of its own).
bool Sanitized();

// Runs body where an allocation of some GiB fails (in a child process with
// a bounded address space on POSIX; on 32-bit Windows, where no such block
// fits) and returns its result, or -1 where that cannot be arranged (under
// AddressSanitizer, which reserves its own memory up front).
int WithLittleMemory(int (*body)());

// Keeps the file at path from being removed while it lives: a handle that
// shares no deletion on Windows; on POSIX its directory made read-only,
// which does not hold for a process that may write anything (root).
class RemovalBlocker {
 public:
  explicit RemovalBlocker(const std::string& path);
  ~RemovalBlocker();
  RemovalBlocker(const RemovalBlocker&) = delete;
  RemovalBlocker& operator=(const RemovalBlocker&) = delete;

  // Whether it holds here.
  bool holds() const { return holds_; }

 private:
  std::string held_;  // the directory made read-only, or nothing
  uintptr_t handle_ = 0;
  bool holds_ = false;
};

// Makes the directory at path one that this process and the processes it
// starts cannot list, while it lives: its mode 0, and on POSIX, for root,
// the powers that pass over modes set aside (for this thread and what it
// starts). On Windows it never holds.
class UnlistableDirectory {
 public:
  explicit UnlistableDirectory(const std::string& path);
  ~UnlistableDirectory();
  UnlistableDirectory(const UnlistableDirectory&) = delete;
  UnlistableDirectory& operator=(const UnlistableDirectory&) = delete;

  // Whether it holds here.
  bool holds() const { return holds_; }

 private:
  std::string path_;
  uint32_t effective_ = 0;  // the powers this thread had, to be given back
  int securebits_ = -1;     // and its secure bits
  bool holds_ = false;
};

// A program of the suites started as a process of its own, in a session
// of its own on POSIX, with its standard output and error into a file.
class ChildProcess {
 public:
  // Starts program (beside the test program) with arguments in dir.
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& dir, const std::string& outputFile);
  // Kills and reaps it if it still runs.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  uint32_t id() const { return id_; }
  // Kills it outright (SIGKILL, TerminateProcess), as a user or the system
  // ends a program that hangs; no code of it runs.
  void Kill();
  // Waits for its end: its exit code.
  int Wait();

 private:
  uint32_t id_ = 0;
  uintptr_t handle_ = 0;  // the process's handle on Windows
  bool reaped_ = false;
};

// Runs program (beside the test program) with arguments in dir to its end:
// what it printed, its standard output and error together.
std::string OutputOf(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& dir);

// The most tools that ran at once, by the stamps that omtool's "started"
// and "ended" steps left in the file at path.
int MostAtOnce(const std::string& path);

// A jobserver of a suite's own, as make offers one to the commands it
// runs: a named pipe in a directory of its own (POSIX) or a semaphore
// (Windows), which holds tokens.
class TestJobServer {
 public:
  explicit TestJobServer(int tokens);
  ~TestJobServer();
  TestJobServer(const TestJobServer&) = delete;
  TestJobServer& operator=(const TestJobServer&) = delete;

  // What setJobServer takes for it.
  const std::string& auth() const { return auth_; }
  // What setJobServer takes for one that is not there.
  std::string MissingAuth() const;
  // How many tokens it holds now (each taken and put back).
  int Tokens();
  void Add(int tokens);

 private:
  TempDir dir_;
  std::string auth_;
  uintptr_t handle_ = 0;  // the named pipe, open both ways; the semaphore
};

// What a tool's command holds on this system: the shell's quoting on
// POSIX, the C runtime's on Windows.
std::string ByQuoting(const std::string& posix, const std::string& windows);

// text with every "\\" made "/" on Windows (unchanged on POSIX): paths
// and messages compared the same on both, whichever separator the system
// puts between a configuration and an Output.
std::string Slashed(std::string text);

// text with every CRLF made LF: what a Windows program writes to a pipe.
std::string WithoutCarriageReturns(std::string text);

// The name under which the file at path (UTF-8) stands on the disk, as
// the POSIX system below names it: path itself on POSIX; under Wine the
// Unix path that Wine keeps it at; "" on Windows without Wine.
std::string NameOnDisk(const std::string& path);

// Whether this Windows program runs under Wine (false on POSIX).
bool UnderWine();

// Whether a process with this id is still running (not merely a zombie).
bool ProcessRunning(uint32_t processId);
// Whether nothing is left of the process: it ended and was reaped.
bool ProcessGone(uint32_t processId);
// Ends a process that a test left behind.
void EndProcess(uint32_t processId);

}  // namespace test
}  // namespace orlix

#endif  // ORLIXMAKE_TESTS_SUPPORT_TEST_SUPPORT_H_
