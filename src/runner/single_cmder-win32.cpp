#include <windows.h>

#include <cstring>
#include <vector>

#include "runner/single_cmder.h"

namespace orlix {

const uint32_t CSingleCmder::kTerminatedExitCode = 1;

struct CSingleCmder::Platform {
  HANDLE readEnd = nullptr;
  // The running child, and the job that holds it and everything it starts.
  HANDLE process = nullptr;
  HANDLE job = nullptr;
};

namespace {

constexpr size_t kMaxCommandLine = 32767;

// The null device, for the child's standard input: a tool that reads its
// input sees its end at once instead of waiting on the host's console.
HANDLE OpenEmptyInput(SECURITY_ATTRIBUTES* security) {
  HANDLE input = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, security,
                             OPEN_EXISTING, 0, nullptr);
  return input == INVALID_HANDLE_VALUE ? nullptr : input;
}

// A start-attribute list that lets the child inherit only its standard
// handles, so that inheritable handles of the host do not leak into every
// tool.
class InheritOnly {
 public:
  InheritOnly(HANDLE* handles, int count) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    if (size == 0) return;
    storage_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                   count * sizeof(HANDLE), nullptr, nullptr)) {
      DeleteProcThreadAttributeList(list);
      return;
    }
    list_ = list;
  }
  ~InheritOnly() {
    if (list_ != nullptr) DeleteProcThreadAttributeList(list_);
  }
  InheritOnly(const InheritOnly&) = delete;
  InheritOnly& operator=(const InheritOnly&) = delete;

  LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }

 private:
  std::vector<char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

}  // namespace

CSingleCmder::CSingleCmder(uint32_t waitMilliseconds)
    : waitMilliseconds_(waitMilliseconds), platform_(new Platform) {}

CSingleCmder::~CSingleCmder() {
  Terminate();
  if (platform_->readEnd != nullptr) CloseHandle(platform_->readEnd);
}

void CSingleCmder::Run(const char* commandLine, const char* workingDirectory,
                       const char* environment) {
  Platform& p = *platform_;
  output_.clear();

  // The system takes at most 32767 characters with the terminator and fails
  // a longer command line; some emulations cut it instead, which would run a
  // different command than the one composed.
  const char* text = commandLine != nullptr ? commandLine : "";
  const size_t length = std::strlen(text);
  if (length >= kMaxCommandLine) {
    OnError("CreateProcess failed");
    FailStart(ERROR_FILENAME_EXCED_RANGE);
    return;
  }

  SECURITY_ATTRIBUTES security = {};
  security.nLength = sizeof(security);
  security.lpSecurityDescriptor = nullptr;
  security.bInheritHandle = TRUE;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&p.readEnd, &writeEnd, &security, 0)) {
    OnError("Stdout pipe creation failed\n");
    p.readEnd = nullptr;
    writeEnd = nullptr;
  } else {
    // Only the child's end is inherited.
    SetHandleInformation(p.readEnd, HANDLE_FLAG_INHERIT, 0);
  }

  HANDLE input = OpenEmptyInput(&security);
  STARTUPINFOEXA startup = {};
  startup.StartupInfo.cb = sizeof(STARTUPINFOA);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input;
  startup.StartupInfo.hStdOutput = writeEnd;
  startup.StartupInfo.hStdError = writeEnd;
  startup.StartupInfo.wShowWindow = 0;

  // CreateProcessA may write into the command line.
  std::vector<char> command(text, text + length + 1);
  PROCESS_INFORMATION info = {};
  // Suspended until it is in the job, so that nothing it starts escapes.
  const DWORD flags = CREATE_NO_WINDOW | CREATE_SUSPENDED;
  auto start = [&](LPPROC_THREAD_ATTRIBUTE_LIST list) {
    startup.lpAttributeList = list;
    startup.StartupInfo.cb = list != nullptr ? sizeof(STARTUPINFOEXA) : sizeof(STARTUPINFOA);
    return CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE,
                          flags | (list != nullptr ? EXTENDED_STARTUPINFO_PRESENT : 0),
                          const_cast<char*>(environment), workingDirectory, &startup.StartupInfo,
                          &info) != 0;
  };
  bool started = false;
  DWORD error = 0;
  {
    HANDLE inherited[2] = {writeEnd, input};
    InheritOnly inheritOnly(inherited, 2);
    if (writeEnd != nullptr && input != nullptr && inheritOnly.list() != nullptr) {
      started = start(inheritOnly.list());
      if (!started) error = GetLastError();
    }
    // Where the system refuses the handle list, plain inheritance.
    if (!started && (error == 0 || error == ERROR_INVALID_PARAMETER)) {
      started = start(nullptr);
      if (!started) error = GetLastError();
    }
  }
  if (writeEnd != nullptr) CloseHandle(writeEnd);
  if (input != nullptr) CloseHandle(input);

  if (!started) {
    if (p.readEnd != nullptr) CloseHandle(p.readEnd);
    p.readEnd = nullptr;
    OnError("CreateProcess failed");
    FailStart(error);
    return;
  }

  HANDLE job = CreateJobObjectA(nullptr, nullptr);
  if (job != nullptr && !AssignProcessToJobObject(job, info.hProcess)) {
    // Where the system refuses the job, only the process can be terminated.
    CloseHandle(job);
    job = nullptr;
  }
  {
    std::lock_guard<std::mutex> guard(lock_);
    p.process = info.hProcess;
    p.job = job;
  }
  ResumeThread(info.hThread);
  CloseHandle(info.hThread);

  ReadOutput();
  processId_ = info.dwProcessId;

  if (WaitForSingleObject(info.hProcess, waitMilliseconds_) == WAIT_TIMEOUT) {
    OnError("dealing with the source file was time out!");
  }
  DWORD exitCode = 0;
  GetExitCodeProcess(info.hProcess, &exitCode);
  exitCode_ = exitCode;

  std::lock_guard<std::mutex> guard(lock_);
  p.process = nullptr;
  CloseHandle(info.hProcess);
  if (p.job != nullptr) CloseHandle(p.job);
  p.job = nullptr;
}

void CSingleCmder::ReadOutput() {
  Platform& p = *platform_;
  if (p.readEnd == nullptr) return;
  DWORD n = 0;
  while (ReadFile(p.readEnd, readBuffer_, kReadSize, &n, nullptr) && n > 0) {
    readBuffer_[n] = '\0';
    AppendOutput(readBuffer_, n);
  }
  CloseHandle(p.readEnd);
  p.readEnd = nullptr;
}

int CSingleCmder::Terminate() {
  std::lock_guard<std::mutex> guard(lock_);
  Platform& p = *platform_;
  if (p.process == nullptr) return 0;
  if (p.job != nullptr) return TerminateJobObject(p.job, kTerminatedExitCode) ? 1 : 0;
  return TerminateProcess(p.process, kTerminatedExitCode) ? 1 : 0;
}

}  // namespace orlix
