#include <windows.h>

#include <algorithm>
#include <string>

#include "host/own_file.h"
#include "host/windows_text.h"

namespace orlix {

namespace {

// Enough for the first line of any file of ours.
constexpr size_t kFirstBytes = 256;
// A lock holds its header alone.
constexpr uint64_t kLockBound = 4096;
// The byte that the lock takes: far past the header, so that a run that
// waits for the lock can still read the header, which a locked range would
// refuse it.
constexpr DWORD kLockedByteHigh = 1;

HANDLE HandleOf(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Every other process may read, write, rename and remove the file while it
// is open here, as on POSIX: a log renamed over while another run reads it,
// or a clean removing it, is never refused.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens path as it stands, never through a link (a reparse point is opened
// itself, and found not ours); directories open too, to be told apart.
HANDLE OpenOwn(const std::string& path, DWORD access, DWORD disposition) {
  return CreateFileA(
      path.c_str(), access, kShareAll, nullptr, disposition,
      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

std::string OpenProblem(DWORD error, const std::string& path) {
  return "cannot open " + path + ": " + SystemMessage(error);
}

// Whether handle is a regular file; *error says what it is otherwise.
bool IsRegular(HANDLE handle, const std::string& path, const OwnFormat& format, uint64_t* size,
               std::string* error) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) {
    if (GetFileType(handle) != FILE_TYPE_DISK) {
      *error = NotOursMessage(path, format, "a device");
    } else {
      *error = "cannot read " + path + ": " + SystemMessage(GetLastError());
    }
    return false;
  }
  const char* what = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? "a symbolic link"
                     : (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)   ? "a directory"
                     : GetFileType(handle) != FILE_TYPE_DISK                ? "a device"
                                                                            : nullptr;
  if (what != nullptr) {
    *error = NotOursMessage(path, format, what);
    return false;
  }
  *size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return true;
}

OVERLAPPED At(uint64_t offset) {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

// Reads at most limit bytes from the start of handle; false when a read
// failed.
bool ReadUpTo(HANDLE handle, size_t limit, size_t expected, std::string* bytes) {
  bytes->clear();
  bytes->reserve(std::min(limit, expected + 1));
  char buffer[65536];
  while (bytes->size() < limit) {
    OVERLAPPED at = At(bytes->size());
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min(sizeof buffer, limit - bytes->size()));
    if (!ReadFile(handle, buffer, want, &n, &at)) return GetLastError() == ERROR_HANDLE_EOF;
    if (n == 0) break;
    bytes->append(buffer, n);
    // A read short of what was asked, at the size the file had: its end,
    // with no read more to say so.
    if (n < want && bytes->size() == expected) break;
  }
  return true;
}

bool WriteAt(HANDLE handle, const char* data, size_t size, uint64_t offset) {
  while (size > 0) {
    OVERLAPPED at = At(offset);
    DWORD n = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1 << 30));
    if (!WriteFile(handle, data, chunk, &n, &at) || n == 0) return false;
    data += n;
    size -= n;
    offset += n;
  }
  return true;
}

uint64_t SizeOf(HANDLE handle) {
  LARGE_INTEGER size;
  return GetFileSizeEx(handle, &size) ? static_cast<uint64_t>(size.QuadPart) : 0;
}

// 100 ns units since 1601 to nanoseconds since 1970, as the library's
// identities are.
os::FileTime FromFileTime(const FILETIME& t) {
  const int64_t units =
      static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
  return (units - 116444736000000000LL) * 100;
}

// The identity of an open file, as the library's StatPath takes it.
os::FileIdentity IdentityOf(HANDLE handle) {
  os::FileIdentity id;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return id;
  id.device = info.dwVolumeSerialNumber;
  id.inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  id.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  id.modified = FromFileTime(info.ftLastWriteTime);
  FILE_BASIC_INFO basic;
  id.changed = GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)
                   ? (basic.ChangeTime.QuadPart - 116444736000000000LL) * 100
                   : id.modified;
  return id;
}

// Opens path as OwnFile::Open does and checks that it is a regular file:
// its handle, with *size; INVALID_HANDLE_VALUE with *state kMissing, or
// kForeign and *error set.
HANDLE OpenRegular(const std::string& path, const OwnFormat& format, DWORD access, uint64_t* size,
                   OwnState* state, std::string* error) {
  HANDLE handle = OpenOwn(path, access, OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD failure = GetLastError();
    const bool missing = failure == ERROR_FILE_NOT_FOUND || failure == ERROR_PATH_NOT_FOUND;
    *state = missing ? OwnState::kMissing : OwnState::kForeign;
    if (!missing) *error = OpenProblem(failure, path);
    return INVALID_HANDLE_VALUE;
  }
  if (IsRegular(handle, path, format, size, error)) return handle;
  CloseHandle(handle);
  *state = OwnState::kForeign;
  return INVALID_HANDLE_VALUE;
}

// Creates a file beside path that nobody else has: its handle, and its name
// in *name; INVALID_HANDLE_VALUE when none can be made.
HANDLE CreateTemporary(const std::string& path, std::string* name) {
  static unsigned serial = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    *name = path + ".new-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(serial++);
    HANDLE handle = CreateFileA(name->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return handle;
  }
  return INVALID_HANDLE_VALUE;
}

}  // namespace

OwnFile::~OwnFile() { Close(); }

void OwnFile::Close() {
  if (open()) CloseHandle(HandleOf(handle_));
  handle_ = -1;
}

os::FileIdentity OwnFile::identity() const {
  return open() && changed_ ? IdentityOf(HandleOf(handle_)) : identity_;
}

bool OwnFile::ReadBody() {
  if (!open()) return false;
  const uint64_t size = SizeOf(HandleOf(handle_));
  if (!ReadUpTo(HandleOf(handle_), static_cast<size_t>(size), static_cast<size_t>(size), &body_))
    return false;
  body_.erase(0, OwnHeaderSize(*format_));
  return true;
}

OwnState OwnFile::Open(const std::string& path, const OwnFormat& format, uint64_t bound, bool write,
                       const os::FileIdentity* unlessAs) {
  Close();
  path_ = path;
  format_ = &format;
  body_.clear();
  error_.clear();
  uint64_t size = 0;
  OwnState failed = OwnState::kMissing;
  HANDLE handle = OpenRegular(path, format, write ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                              &size, &failed, &error_);
  if (handle == INVALID_HANDLE_VALUE) return failed;
  handle_ = reinterpret_cast<intptr_t>(handle);
  identity_ = IdentityOf(handle);
  changed_ = false;
  std::string bytes;
  // A file larger than its bound is never read whole: its first line says
  // whether it is ours, to be written afresh.
  const bool known = unlessAs != nullptr && *unlessAs == identity_;
  const size_t limit = size <= bound && !known ? static_cast<size_t>(bound) + 1 : kFirstBytes;
  if (!ReadUpTo(handle, limit, static_cast<size_t>(std::min<uint64_t>(size, limit)), &bytes)) {
    error_ = "cannot read " + path + ": " + SystemMessage(GetLastError());
    Close();
    return OwnState::kForeign;
  }
  return Take(path, format, &bytes, size, bound, known, write);
}

OwnState WholeOwnFile::Open(const std::string& path, const OwnFormat& format, uint64_t bound) {
  Clear();
  error_.clear();
  uint64_t size = 0;
  OwnState state = OwnState::kMissing;
  HANDLE file = OpenRegular(path, format, GENERIC_READ, &size, &state, &error_);
  if (file == INVALID_HANDLE_VALUE) return state;
  // More than a file of this project holds is never read past its first
  // line, which says whether it is ours, to be written afresh.
  const size_t limit = size <= bound ? static_cast<size_t>(bound) + 1 : kFirstBytes;
  const bool read =
      ReadUpTo(file, limit, static_cast<size_t>(std::min<uint64_t>(size, limit)), &bytes_);
  if (!read) error_ = "cannot read " + path + ": " + SystemMessage(GetLastError());
  CloseHandle(file);
  return Take(path, format, size, bound, read);
}

bool OwnFile::OpenLock(const std::string& path, const OwnFormat& format) {
  Close();
  path_ = path;
  format_ = &format;
  error_.clear();
  HANDLE handle = OpenOwn(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
  if (handle == INVALID_HANDLE_VALUE) {
    error_ = OpenProblem(GetLastError(), path);
    return false;
  }
  handle_ = reinterpret_cast<intptr_t>(handle);
  uint64_t size = 0;
  std::string bytes;
  if (IsRegular(handle, path, format, &size, &error_)) {
    if (!ReadUpTo(handle, kFirstBytes, static_cast<size_t>(std::min<uint64_t>(size, kFirstBytes)),
                  &bytes)) {
      error_ = "cannot read " + path + ": " + SystemMessage(GetLastError());
    } else if (ClassifyOwnFile(format, bytes, size, kLockBound) == OwnState::kForeign) {
      error_ = NotOursMessage(path, format, "a file that orlixmake did not write");
    }
  }
  if (error_.empty()) return true;
  Close();
  return false;
}

bool OwnFile::TryLock() {
  // The system releases the lock with the handle, also when the process
  // that held it is killed.
  OVERLAPPED at = At(uint64_t{kLockedByteHigh} << 32);
  if (!LockFileEx(HandleOf(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                  &at)) {
    const DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return false;
    error_ = "cannot lock " + path_ + ": " + SystemMessage(error);
    return false;
  }
  // Made by this run or an older orlixmake: said to be ours from now on.
  if (SizeOf(HandleOf(handle_)) == 0) {
    const std::string header = std::string(format_->header) + "\n";
    changed_ = true;
    if (!WriteAt(HandleOf(handle_), header.data(), header.size(), 0))
      error_ = "cannot write " + path_ + ": " + SystemMessage(GetLastError());
  }
  return error_.empty();
}

int64_t OwnFile::Touch() {
  changed_ = true;
  if (!open() || format_ == nullptr) return 0;
  // Written again as it is: the file system stamps it as it stamps every
  // file a tool writes.
  const std::string header = std::string(format_->header) + "\n";
  FILETIME written;
  if (!WriteAt(HandleOf(handle_), header.data(), header.size(), 0) ||
      !GetFileTime(HandleOf(handle_), nullptr, nullptr, &written))
    return 0;
  const int64_t units = static_cast<int64_t>((static_cast<uint64_t>(written.dwHighDateTime) << 32) |
                                             written.dwLowDateTime);
  return (units - 116444736000000000LL) * 100;
}

bool OwnFile::TruncateBody(size_t size) {
  changed_ = true;
  if (!open()) return false;
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(OwnHeaderSize(*format_) + size);
  if (!SetFilePointerEx(HandleOf(handle_), end, nullptr, FILE_BEGIN) ||
      !SetEndOfFile(HandleOf(handle_)))
    return false;
  body_.resize(std::min(body_.size(), size));
  return true;
}

bool OwnFile::Append(const std::string& bytes) {
  changed_ = true;
  if (!open()) return false;
  return WriteAt(HandleOf(handle_), bytes.data(), bytes.size(), SizeOf(HandleOf(handle_)));
}

bool ProcessRuns(uint64_t id) {
  if (id > MAXDWORD) return true;
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
  // A number no process has any more; one that cannot be opened may run.
  if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
  const bool runs = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return runs;
}

bool WriteByRename(const std::string& path, std::initializer_list<std::string_view> pieces,
                   std::string* error, Durability durability) {
  std::string temporary;
  HANDLE handle = CreateTemporary(path, &temporary);
  if (handle == INVALID_HANDLE_VALUE) {
    *error = "cannot write " + path + ": " + SystemMessage(GetLastError());
    return false;
  }
  const bool durable = durability == Durability::kDurable;
  bool written = true;
  uint64_t at = 0;
  for (std::string_view piece : pieces) {
    written = written && WriteAt(handle, piece.data(), piece.size(), at);
    at += piece.size();
  }
  written = written && (!durable || FlushFileBuffers(handle));
  written = CloseHandle(handle) && written;
  if (written && MoveFileExA(temporary.c_str(), path.c_str(),
                             MOVEFILE_REPLACE_EXISTING | (durable ? MOVEFILE_WRITE_THROUGH : 0)))
    return true;
  *error = "cannot write " + path + ": " + SystemMessage(GetLastError());
  DeleteFileA(temporary.c_str());
  return false;
}

}  // namespace orlix
