/*
 * Carries out the support header's helpers on Windows and under Wine, mostly through handles that
 * are kept as integers. An open handle is what blocks a removal, stands for a child process or
 * holds the job server's semaphore, and closing it releases that. Paths are in the ANSI code page,
 * with detours through UTF-16 where a wide call is needed. A few helpers take another route
 * because Wine answers the usual call differently.
 */
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "src/platform/os.h"
#include "tests/support/test_support.h"

namespace orlix {
namespace test {

std::string ExecutableDir() {
  char buffer[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  // A result equal to the buffer's size means the path was cut off, so it counts as a failure too.
  if (n == 0 || n == MAX_PATH) throw std::runtime_error("cannot find the test program");
  std::string path(buffer, n);
  // Cuts after the last separator of either kind and keeps it, so a file name can be appended
  // directly.
  return path.substr(0, path.find_last_of("\\/") + 1);
}

std::string ToolPath() { return ExecutableDir() + "omtool.exe"; }


std::string LibraryPath() { return ExecutableDir() + "OrlixMake.dll"; }

LoadedLibrary::LoadedLibrary() {
  const std::string path = LibraryPath();
  HMODULE module = LoadLibraryA(path.c_str());
  if (module == nullptr) throw std::runtime_error("cannot load " + path);
  handle_ = module;
  entry_ = reinterpret_cast<OrlixMakeEntryFn>(
      reinterpret_cast<void*>(GetProcAddress(module, "OrlixMakeEntry")));
}

LoadedLibrary::~LoadedLibrary() { FreeLibrary(static_cast<HMODULE>(handle_)); }

TempDir::TempDir() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate =
        std::filesystem::temp_directory_path() / ("orlixmake-" + std::to_string(random()));
    // create_directory returns false when the name already exists, so the next random number is
    // tried. True means this call made it, and two test processes cannot end up sharing a
    // directory.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate.string() + "\\";
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary directory");
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void MakeDirectory(const std::string& path) { std::filesystem::create_directories(path); }

void SetModificationTime(const std::string& path, int64_t seconds, int64_t nanoseconds) {
  // FILETIME counts 100 ns from 1601-01-01.
  const int64_t kEpochOffset = 116444736000000000LL;
  // One second and 250 ns after 1970 add 10000000 + 2 ticks to the offset; what is below 100 ns is
  // dropped.
  uint64_t ticks = static_cast<uint64_t>(seconds * 10000000 + nanoseconds / 100 + kEpochOffset);
  // FILETIME takes the low half first, then the high half.
  FILETIME time = {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  // The backup flag is needed to open a directory, so this works for directories as well as files.
  // Sharing everything lets it open a file that others hold open.
  HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  bool ok = file != INVALID_HANDLE_VALUE && SetFileTime(file, nullptr, &time, &time);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  if (!ok) throw std::runtime_error("cannot set the time of " + path);
}

namespace {

// Converts by way of UTF-16, asking for the length before each conversion. The lengths are
// explicit, so no final null is counted or written. For empty text the calls return 0 and the
// result is empty.
std::string Recoded(const std::string& text, UINT from, UINT to) {
  const int length = static_cast<int>(text.size());
  std::wstring wide(
      static_cast<size_t>(MultiByteToWideChar(from, 0, text.data(), length, nullptr, 0)), L'\0');
  MultiByteToWideChar(from, 0, text.data(), length, wide.data(), static_cast<int>(wide.size()));
  const int wideLength = static_cast<int>(wide.size());
  std::string narrow(static_cast<size_t>(WideCharToMultiByte(to, 0, wide.data(), wideLength,
                                                             nullptr, 0, nullptr, nullptr)),
                     '\0');
  WideCharToMultiByte(to, 0, wide.data(), wideLength, narrow.data(),
                      static_cast<int>(narrow.size()), nullptr, nullptr);
  return narrow;
}

}  // namespace

std::string SourceTreePath(const std::string& utf8) { return Recoded(utf8, CP_UTF8, CP_ACP); }

std::string Utf8(const std::string& native) { return Recoded(native, CP_ACP, CP_UTF8); }

// The ANSI and std::filesystem forms fail on directories past MAX_PATH.
std::string CurrentDir() {
  // Called with no buffer, it returns the size needed, the final null included.
  std::vector<wchar_t> wide(GetCurrentDirectoryW(0, nullptr));
  GetCurrentDirectoryW(static_cast<DWORD>(wide.size()), wide.data());
  std::vector<char> narrow(wide.size() * 4);
  int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), -1, narrow.data(),
                              static_cast<int>(narrow.size()), nullptr, nullptr);
  // The -1 above made n count the final null: "C:\t" gives 5, and 4 characters are returned.
  return std::string(narrow.data(), n > 0 ? n - 1 : 0);
}

void ChangeDir(const std::string& path) {
  std::vector<wchar_t> wide(path.size() + 1);
  // The -1 converts the final null too, which SetCurrentDirectoryW needs.
  MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
  if (!SetCurrentDirectoryW(wide.data())) throw std::runtime_error("cannot enter " + path);
}

int OpenHandleCount() {
  // Wine answers GetProcessHandleCount with 0; handle values are multiples
  // of 4, and a process of the suites' size holds low ones.
  int count = 0;
  // The call fails for a value that is no open handle, so trying each multiple of 4 below 0x10000
  // counts the open ones there. Handles above that are not counted, so the result serves to
  // compare before and after.
  for (uintptr_t value = 4; value < 0x10000; value += 4) {
    DWORD flags;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
  }
  return count;
}

uintptr_t OpenInheritable() {
  // TRUE makes the handle inheritable, so a child started with handle inheritance gets it.
  SECURITY_ATTRIBUTES security = {sizeof security, nullptr, TRUE};
  HANDLE event = CreateEventA(&security, TRUE, FALSE, nullptr);
  if (event == nullptr) throw std::runtime_error("cannot create an event");
  return reinterpret_cast<uintptr_t>(event);
}

void CloseInheritable(uintptr_t number) { CloseHandle(reinterpret_cast<HANDLE>(number)); }

size_t ProcessMemory() {
  // Wine's process counters do not move; its view of the address space does.
  size_t committed = 0;
  MEMORY_BASIC_INFORMATION region;
  const char* at = nullptr;
  while (VirtualQuery(at, &region, sizeof region) == sizeof region) {
    // Private committed memory covers heaps and stacks; mapped files and loaded modules are left
    // out.
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) committed += region.RegionSize;
    const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
    // Guards against an address that wraps round, which would make the walk endless.
    if (next <= at) break;
    at = next;
  }
  return committed;
}

// No limit is set and no child started here: body runs in this process and its own result is
// returned.
int WithLittleMemory(int (*body)()) { return body(); }

RemovalBlocker::RemovalBlocker(const std::string& path) {
  // FILE_SHARE_DELETE is left out on purpose of the block: while this handle is open, deleting the
  // file fails with a sharing violation.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  handle_ = reinterpret_cast<uintptr_t>(file);
  holds_ = true;
}

RemovalBlocker::~RemovalBlocker() {
  if (holds_) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

// Changes no access on this platform, so the destructor has nothing to undo.
UnlistableDirectory::UnlistableDirectory(const std::string& path) : path_(path) {}

UnlistableDirectory::~UnlistableDirectory() = default;

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& dir, const std::string& outputFile) {
  // The quotes keep a program path with blanks in one word, as CreateProcessA takes the program
  // from the start of this text.
  std::string command = "\"" + ExecutableDir() + program + ".exe\"";
  // A Windows process receives one command line and splits it itself, so each argument is quoted
  // separately.
  for (const std::string& argument : arguments) command += " " + os::QuoteWord(argument);
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  // Opened by this process, so a relative outputFile is resolved against its current directory and
  // not dir. The handle must be inheritable to serve as the child's output and error.
  HANDLE output = CreateFileA(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (output == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + outputFile);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = output;
  startup.hStdError = output;
  PROCESS_INFORMATION info = {};
  // Passing TRUE hands on every inheritable handle of this process, those from OpenInheritable
  // included.
  const BOOL started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW, nullptr, dir.c_str(), &startup, &info);
  // The child has its own copy by now; this one is closed whether or not the start succeeded.
  CloseHandle(output);
  if (!started) throw std::runtime_error("cannot start " + program);
  CloseHandle(info.hThread);
  // The process handle stays open until Wait closes it, which also keeps the id from being reused
  // meanwhile.
  handle_ = reinterpret_cast<uintptr_t>(info.hProcess);
  id_ = info.dwProcessId;
}

ChildProcess::~ChildProcess() {
  // Wait closes the handle, so neither call may be made again after it.
  if (!reaped_) {
    Kill();
    Wait();
  }
}

// 137 is 128 + 9, the value that Wait gives on POSIX for a process ended by SIGKILL.
void ChildProcess::Kill() { TerminateProcess(reinterpret_cast<HANDLE>(handle_), 137); }

int ChildProcess::Wait() {
  HANDLE process = reinterpret_cast<HANDLE>(handle_);
  WaitForSingleObject(process, INFINITE);
  // Remains the result if the exit code cannot be read.
  DWORD code = 1;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  reaped_ = true;
  return static_cast<int>(code);
}

bool UnderWine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  // Wine's ntdll exports this function; that of Windows does not.
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool ProcessGone(uint32_t processId) { return !ProcessRunning(processId); }

bool ProcessRunning(uint32_t processId) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
  if (process == nullptr) return false;
  // A process object outlasts its process while a handle to it is open, so opening it proves
  // nothing. A wait of no length times out only while the process still runs.
  bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

void EndProcess(uint32_t processId) {
  HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, processId);
  // A process that is already gone cannot be opened and is left at that.
  if (process == nullptr) return;
  TerminateProcess(process, 1);
  CloseHandle(process);
}

namespace {

// A name no other semaphore of this machine has.
std::string SemaphoreName(const char* what) {
  // The process id separates test programs that run at once, the serial the names within one:
  // "orlixmake-test-jobserver-812-0", then "-1".
  static std::atomic<unsigned long> serial{0};
  return "orlixmake-test-" + std::string(what) + "-" + std::to_string(GetCurrentProcessId()) + "-" +
         std::to_string(serial.fetch_add(1));
}

}  // namespace

TestJobServer::TestJobServer(int tokens) : auth_(SemaphoreName("jobserver")) {
  // The semaphore's count is the number of free tokens, at most 4096; its name is what a client is
  // given to open it.
  HANDLE semaphore = CreateSemaphoreA(nullptr, tokens, 4096, auth_.c_str());
  if (semaphore == nullptr) throw std::runtime_error("cannot make a semaphore");
  handle_ = reinterpret_cast<uintptr_t>(semaphore);
}

TestJobServer::~TestJobServer() { CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

// Each call uses a new serial, so the name is not that of a semaphore made here.
std::string TestJobServer::MissingAuth() const { return SemaphoreName("missing"); }

// Takes tokens without waiting until none is left, then returns them. In between, another client
// finds none.
int TestJobServer::Tokens() {
  HANDLE semaphore = reinterpret_cast<HANDLE>(handle_);
  int count = 0;
  while (WaitForSingleObject(semaphore, 0) == WAIT_OBJECT_0) ++count;
  Add(count);
  return count;
}

void TestJobServer::Add(int tokens) {
  // ReleaseSemaphore rejects a count of 0, which Tokens passes on when the semaphore is empty.
  if (tokens > 0) ReleaseSemaphore(reinterpret_cast<HANDLE>(handle_), tokens, nullptr);
}

std::string ByQuoting(const std::string&, const std::string& windows) { return windows; }

std::string Slashed(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

std::string NameOnDisk(const std::string& path) {
  using UnixName = char*(CDECL*)(const WCHAR*);
  const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  // Only Wine's kernel32 has this function; on Windows the answer is an empty string.
  if (unixName == nullptr) return std::string();
  char* name = unixName(std::filesystem::u8path(path).wstring().c_str());
  if (name == nullptr) return std::string();
  // Copied first, because the name lies in the process heap and is freed on the next line.
  const std::string named = name;
  HeapFree(GetProcessHeap(), 0, name);
  return named;
}

}  // namespace test
}  // namespace orlix
