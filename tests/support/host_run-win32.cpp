/*
 * Starts orlixmake.exe with its standard output and error on one inherited pipe, and gathers what
 * it prints. The constructor keeps the read end and the process handle as integers in output_ and
 * process_, and ReadSome polls the pipe and adds to said_. Reap waits for the process, closes both
 * handles and resets the fields, which leaves the destructor nothing to do. ThroughTheShell starts
 * a command in a similar way, but with a file for its output.
 */
#include <windows.h>

#include <stdexcept>
#include <thread>

#include "src/platform/os.h"
#include "tests/support/host_run.h"

namespace orlix {
namespace test {

namespace {

// This process's environment with additions ("NAME=value") after it, as
// CreateProcessA takes a block: each entry ended by a NUL, the block by
// another. A later entry of a name wins, as it does when read.
std::string EnvironmentBlock(const std::vector<std::string>& additions) {
  std::string block;
  char* strings = GetEnvironmentStringsA();
  for (const char* e = strings; *e != '\0'; e += strlen(e) + 1) {
    const std::string entry = e;
    bool replaced = false;
    // The '=' is part of the comparison, so an added "PATH=x" does not replace "PATHEXT=y":
    // "PATH=" differs from "PATHE". An addition needs its '=', since an empty prefix would match
    // each entry.
    for (const std::string& a : additions)
      replaced = replaced || (a.substr(0, a.find('=') + 1) == entry.substr(0, a.find('=') + 1));
    if (!replaced) block += entry + '\0';
  }
  FreeEnvironmentStringsA(strings);
  for (const std::string& a : additions) block += a + '\0';
  // Additions "A=1" and "B=2" alone would give A=1, NUL, B=2, NUL, NUL; std::string carries the
  // inner NULs along.
  return block + '\0';
}

}  // namespace

HostProcess::HostProcess(const std::vector<std::string>& arguments, const std::string& dir,
                         const std::vector<std::string>& environment, bool console) {
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherited, 0)) throw std::runtime_error("pipe");
  // CreatePipe made both ends inheritable. The child must not get the read end, or its writes
  // would not fail once this process closed its own.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  output_ = reinterpret_cast<intptr_t>(readEnd);
  // CreateProcessA takes one command line, so each word is quoted for the child to split it back,
  // blanks in dir included.
  std::string line = os::QuoteWord(ExecutableDir() + "orlixmake.exe") + " -C " + os::QuoteWord(dir);
  for (const std::string& a : arguments) line += " " + os::QuoteWord(a);
  std::string block = EnvironmentBlock(environment);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  PROCESS_INFORMATION info = {};
  const BOOL started =
      CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, console ? CREATE_NEW_CONSOLE : 0,
                     &block[0], nullptr, &startup, &info);
  // The child has its own copy by now. With this one open, PeekNamedPipe would not fail when the
  // child is gone, and closed_ would stay false.
  CloseHandle(writeEnd);
  if (!started) throw std::runtime_error("cannot start orlixmake.exe");
  CloseHandle(info.hThread);
  // The open handle keeps the exit code readable after the process has ended.
  process_ = reinterpret_cast<uintptr_t>(info.hProcess);
  pid_ = info.dwProcessId;
}

HostProcess::~HostProcess() {
  if (output_ != -1) CloseHandle(reinterpret_cast<HANDLE>(output_));
  if (process_ != 0) {
    TerminateProcess(reinterpret_cast<HANDLE>(process_), 137);
    WaitForSingleObject(reinterpret_cast<HANDLE>(process_), INFINITE);
    CloseHandle(reinterpret_cast<HANDLE>(process_));
  }
}

bool HostProcess::ReadSome(std::chrono::steady_clock::time_point deadline) {
  // A pipe has no wait of its own for readable bytes: look, then nap.
  const HANDLE pipe = reinterpret_cast<HANDLE>(output_);
  for (;;) {
    DWORD available = 0;
    // Bytes written before the last writer left are still reported here; the call fails once they
    // are drained.
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) {
      closed_ = true;  // every writer is gone
      return false;
    }
    if (available > 0) break;
    // The deadline is checked after the look, so bytes already waiting are taken even when it has
    // passed.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  char buffer[4096];
  DWORD n = 0;
  // Bytes are known to be there, so this does not block. The "::" picks the Windows function over
  // the ReadFile that takes a path.
  if (!::ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) || n == 0) {
    closed_ = true;
    return false;
  }
  // A Windows program's text goes out with CRLF line ends: compared as LF.
  said_ = WithoutCarriageReturns(said_.append(buffer, n));
  return true;
}

int HostProcess::Reap(bool killed) {
  const HANDLE process = reinterpret_cast<HANDLE>(process_);
  if (killed) TerminateProcess(process, 137);
  CloseHandle(reinterpret_cast<HANDLE>(output_));
  output_ = -1;
  // TerminateProcess returns before the process is gone, and the exit code is final only after
  // this wait.
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  process_ = 0;
  pid_ = 0;
  return static_cast<int>(code);
}

std::string ThroughTheShell(const std::string& command, const TempDir& dir) {
  // A tool's command is a command line of its own on Windows: no shell.
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  const std::string out = dir / "out";
  HANDLE file = CreateFileA(out.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = file;
  startup.hStdError = file;
  PROCESS_INFORMATION info = {};
  std::string line = command;
  const BOOL started = CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                      nullptr, dir.path().c_str(), &startup, &info);
  CloseHandle(file);
  if (!started) return "(the command did not start)";
  WaitForSingleObject(info.hProcess, INFINITE);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  // Read after the wait, when the command has written its last. Its exit code is not looked at, so
  // a failing command's text comes back too.
  return ReadFile(out);
}

void HostProject::Script(const std::string&, const std::string&) {
  // A fatal failure returns from this method; the calling test goes on unless it checks for it.
  FAIL() << "no shell scripts on Windows";
}

}  // namespace test
}  // namespace orlix
