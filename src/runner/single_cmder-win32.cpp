#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runner/single_cmder.h"

namespace orlix {

const uint32_t CSingleCmder::kTerminatedExitCode = 1;
const uint32_t CSingleCmder::kOutOfMemoryExitCode = ERROR_NOT_ENOUGH_MEMORY;
// A process handle keeps its exit code; only a failed read of it loses it.
const uint32_t CSingleCmder::kStatusLostExitCode = ERROR_INVALID_HANDLE;
// Each run waits on two handles: its read's event and its process.
const size_t CSingleCmder::kMaxSideBySide = MAXIMUM_WAIT_OBJECTS / 2;

// A process's handles are not a table that a start has to grow while other
// threads wait: there is no room to make.
void CSingleCmder::MakeRoomFor(size_t, size_t) {}

namespace {

constexpr size_t kMaxCommandLine = 32767;
// Reads per step of one run, so that a tool that writes without pause
// cannot keep the other runs waiting.
constexpr int kReadsPerStep = 64;

}  // namespace

struct CSingleCmder::Platform {
  // The runner's end of the output pipe, read with overlapped reads so that
  // one thread can wait for several runs at once.
  HANDLE readEnd = nullptr;
  HANDLE readEvent = nullptr;  // signalled when the pending read completes
  OVERLAPPED overlapped = {};
  bool readPending = false;
  // The running child, and the job that holds it and everything it starts.
  HANDLE process = nullptr;
  HANDLE job = nullptr;
  // Children that outlived the wait, with their jobs; ended when the build
  // ends.
  struct Abandoned {
    HANDLE process;
    HANDLE job;
  };
  std::vector<Abandoned> abandoned;
};

namespace {

// The null device, for the child's standard input: a tool that reads its
// input sees its end at once instead of waiting on the host's console.
HANDLE OpenEmptyInput(SECURITY_ATTRIBUTES* security) {
  HANDLE input = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, security,
                             OPEN_EXISTING, 0, nullptr);
  return input == INVALID_HANDLE_VALUE ? nullptr : input;
}

// A pipe whose read end takes overlapped reads (anonymous pipes take none)
// and whose write end the child inherits. The name is this process's own,
// and a first instance that refuses remote clients: nothing else can take
// the place of the pipe.
bool MakePipe(HANDLE* readEnd, HANDLE* writeEnd, SECURITY_ATTRIBUTES* inheritable) {
  static std::atomic<unsigned long> serial{0};
  char name[80];
  std::snprintf(name, sizeof name, "\\\\.\\pipe\\orlixmake-%lu-%lu", GetCurrentProcessId(),
                serial.fetch_add(1));
  HANDLE r = CreateNamedPipeA(
      name, PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
      CSingleCmder::kReadBufferSize, 0, nullptr);
  if (r == INVALID_HANDLE_VALUE) return false;
  HANDLE w = CreateFileA(name, GENERIC_WRITE, 0, inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (w == INVALID_HANDLE_VALUE) {
    CloseHandle(r);
    return false;
  }
  *readEnd = r;
  *writeEnd = w;
  return true;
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

// Whether closing the last handle of job ends what it holds. While the tool
// is the runner's, it is: so that nothing it started outlives this process,
// even one killed outright, whose handles the system closes. Once the tool
// has ended, what it left running is no longer the runner's, as on POSIX.
void KillOnClose(HANDLE job, bool kill) {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = kill ? JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE : 0;
  SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
}

void EndProcess(HANDLE process, HANDLE job) {
  if (job != nullptr) {
    TerminateJobObject(job, CSingleCmder::kTerminatedExitCode);
  } else {
    TerminateProcess(process, CSingleCmder::kTerminatedExitCode);
  }
  WaitForSingleObject(process, INFINITE);
  CloseHandle(process);
  if (job != nullptr) CloseHandle(job);
}

}  // namespace

CSingleCmder::CSingleCmder(uint32_t waitMilliseconds, size_t outputLimit)
    : waitMilliseconds_(waitMilliseconds), output_(outputLimit), platform_(new Platform) {
  platform_->readEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

CSingleCmder::~CSingleCmder() {
  EndRun();
  EndAbandoned();
  StopReading();
  if (platform_->readEvent != nullptr) CloseHandle(platform_->readEvent);
}

uint32_t CSingleCmder::StartChild(const char* commandLine, const char* workingDirectory,
                                  const char* environment) {
  Platform& p = *platform_;
  // The system takes at most 32767 characters with the terminator and fails
  // a longer command line; some emulations cut it instead, which would run a
  // different command than the one composed.
  const char* text = commandLine != nullptr ? commandLine : "";
  const size_t length = std::strlen(text);
  if (length >= kMaxCommandLine) return ERROR_FILENAME_EXCED_RANGE;
  if (p.readEvent == nullptr) return GetLastError() != 0 ? GetLastError() : ERROR_INVALID_HANDLE;

  // Everything that allocates comes before the handles, so that running out
  // of memory leaves nothing open. CreateProcessA may write into the line.
  std::vector<char> command(text, text + length + 1);

  SECURITY_ATTRIBUTES security = {};
  security.nLength = sizeof(security);
  security.lpSecurityDescriptor = nullptr;
  security.bInheritHandle = TRUE;
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!MakePipe(&readEnd, &writeEnd, &security)) {
    OnError("Stdout pipe creation failed\n");
    readEnd = writeEnd = nullptr;
  }

  HANDLE input = OpenEmptyInput(&security);
  STARTUPINFOEXA startup = {};
  startup.StartupInfo.cb = sizeof(STARTUPINFOA);
  // A tool that makes a window shows it as its start says: hidden, as
  // CREATE_NO_WINDOW keeps it from a console.
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.StartupInfo.hStdInput = input;
  startup.StartupInfo.hStdOutput = writeEnd;
  startup.StartupInfo.hStdError = writeEnd;
  startup.StartupInfo.wShowWindow = SW_HIDE;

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
    if (readEnd != nullptr) CloseHandle(readEnd);
    return error != 0 ? error : ERROR_INVALID_FUNCTION;
  }

  HANDLE job = CreateJobObjectA(nullptr, nullptr);
  if (job != nullptr) KillOnClose(job, true);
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
  p.readEnd = readEnd;
  p.readPending = false;
  ResumeThread(info.hThread);
  CloseHandle(info.hThread);
  processId_ = info.dwProcessId;
  return 0;
}

bool CSingleCmder::Reading() const { return platform_->readEnd != nullptr; }

void CSingleCmder::ReadAvailable() {
  Platform& p = *platform_;
  for (int i = 0; i < kReadsPerStep && p.readEnd != nullptr; ++i) {
    if (!p.readPending) {
      p.overlapped = OVERLAPPED{};
      p.overlapped.hEvent = p.readEvent;
      if (!ReadFile(p.readEnd, readBuffer_.get(), kReadBufferSize, nullptr, &p.overlapped) &&
          GetLastError() != ERROR_IO_PENDING) {
        StopReading();  // every writer has closed it, or it failed
        return;
      }
      p.readPending = true;
    }
    DWORD n = 0;
    if (!GetOverlappedResult(p.readEnd, &p.overlapped, &n, FALSE)) {
      if (GetLastError() == ERROR_IO_INCOMPLETE) return;  // nothing yet
      p.readPending = false;
      StopReading();
      return;
    }
    p.readPending = false;
    output_.Append(readBuffer_.get(), n);
  }
}

void CSingleCmder::StopReading() {
  Platform& p = *platform_;
  if (p.readEnd == nullptr) return;
  if (p.readPending) {
    CancelIoEx(p.readEnd, &p.overlapped);
    DWORD n = 0;
    GetOverlappedResult(p.readEnd, &p.overlapped, &n, TRUE);
    p.readPending = false;
  }
  CloseHandle(p.readEnd);
  p.readEnd = nullptr;
}

bool CSingleCmder::ChildEnded() {
  HANDLE process = platform_->process;
  return process == nullptr || WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
}

bool CSingleCmder::SignalChild(bool) {
  // Windows has no request to end: the job ends at once.
  Platform& p = *platform_;
  if (p.process == nullptr) return false;
  if (p.job != nullptr) return TerminateJobObject(p.job, kTerminatedExitCode) != 0;
  return TerminateProcess(p.process, kTerminatedExitCode) != 0;
}

bool CSingleCmder::ReapChild(uint32_t* exitCode) {
  Platform& p = *platform_;
  if (p.process == nullptr) {
    *exitCode = exitCode_;
    return true;
  }
  WaitForSingleObject(p.process, INFINITE);
  DWORD code = kStatusLostExitCode;
  const bool taken = GetExitCodeProcess(p.process, &code) != 0;
  CloseHandle(p.process);
  if (p.job != nullptr) {
    KillOnClose(p.job, false);
    CloseHandle(p.job);
  }
  p.process = nullptr;
  p.job = nullptr;
  *exitCode = taken ? code : kStatusLostExitCode;
  return taken;
}

void CSingleCmder::AbandonChild() {
  Platform& p = *platform_;
  p.abandoned.push_back({p.process, p.job});
  p.process = nullptr;
  p.job = nullptr;
}

void CSingleCmder::EndAbandoned() {
  std::vector<Platform::Abandoned> ending;
  ending.swap(platform_->abandoned);
  for (const Platform::Abandoned& a : ending) EndProcess(a.process, a.job);
}

bool CSingleCmder::AwaitEvents(CSingleCmder* const* runners, size_t count, int64_t milliseconds,
                               const JobTokens* tokens) {
  HANDLE handles[MAXIMUM_WAIT_OBJECTS];
  DWORD n = 0;
  // The semaphore first, so that it always has a place: a run whose handle
  // finds none is still looked at on every recheck.
  const intptr_t tokenHandle = tokens != nullptr ? tokens->WaitHandle() : JobTokens::kNoWaitHandle;
  HANDLE semaphore = nullptr;
  if (tokenHandle != JobTokens::kNoWaitHandle) {
    semaphore = reinterpret_cast<HANDLE>(tokenHandle);
    handles[n++] = semaphore;
  }
  for (size_t i = 0; i < count; ++i) {
    const CSingleCmder& r = *runners[i];
    const Platform& p = *r.platform_;
    if (!r.running_) continue;
    if (p.readPending && n < MAXIMUM_WAIT_OBJECTS) handles[n++] = p.readEvent;
    if (p.process != nullptr && !r.childEnded_ && n < MAXIMUM_WAIT_OBJECTS)
      handles[n++] = p.process;
  }
  const DWORD wait = static_cast<DWORD>(milliseconds);
  // The wait names one handle of those that were signalled: every run is
  // looked at after it.
  for (size_t i = 0; i < count; ++i) runners[i]->stirred_ = true;
  if (n == 0) {
    Sleep(wait);
    return false;
  }
  if (WaitForMultipleObjects(n, handles, FALSE, wait) != WAIT_OBJECT_0 || semaphore == nullptr)
    return false;
  // The wait took a token; the one who takes it is the scheduler.
  ReleaseSemaphore(semaphore, 1, nullptr);
  return true;
}

}  // namespace orlix
