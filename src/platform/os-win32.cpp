/*
 * Answers os.h with Win32 calls, mostly the ANSI ones; the saved current directory is the
 * exception and travels as wide characters packed into a string. Kind and identity are read from
 * an open handle, so StatPath opens the path for a moment while ReadOnlyFile::Open keeps the
 * handle it has examined. Calls that return text of unknown length are repeated with a larger
 * buffer until the result fits. Where a caller reads the system's error afterwards, it is saved
 * before the cleanup that could replace it.
 */
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstdio>
#include <vector>

#include "platform/os.h"

namespace orlix {
namespace os {

const char kPathVariable[] = "Path";
const char kPathListSeparator = ';';
const char kDirSeparator = '\\';

namespace {

// 100 ns units since 1601 to nanoseconds since 1970.
FileTime FromFileTime(const FILETIME& t) {
  const int64_t units =
      static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
  // The constant is 1970 counted in 100 ns units from 1601, so one unit past it,
  // 116444736000000001, gives 100 ns.
  return (units - 116444736000000000LL) * 100;
}

FileTime FromLargeInteger(const LARGE_INTEGER& t) {
  return (t.QuadPart - 116444736000000000LL) * 100;
}

// The kind and identity of an open handle.
FileKind KindOf(HANDLE handle, FileIdentity* identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return FileKind::kMissing;
  identity->device = info.dwVolumeSerialNumber;
  identity->inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  // The halves are joined as 64 bits: high 1 and low 5 are 4294967301 bytes. Without the cast the
  // shift by 32 would be undefined.
  identity->size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  identity->modified = FromFileTime(info.ftLastWriteTime);
  FILE_BASIC_INFO basic;
  // Where the system does not give a change time, the write time stands in, so changed is set on
  // both paths.
  identity->changed = GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)
                          ? FromLargeInteger(basic.ChangeTime)
                          : identity->modified;
  // Tested first, because GetFileType reports FILE_TYPE_DISK for a directory's handle as well.
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return FileKind::kDirectory;
  return GetFileType(handle) == FILE_TYPE_DISK ? FileKind::kRegular : FileKind::kOther;
}

HANDLE OpenForReading(const std::string& path, DWORD access) {
  // Sharing all three ways lets other processes write, rename or delete the file while it is open
  // here. CreateFileA opens a directory only with FILE_FLAG_BACKUP_SEMANTICS; without it StatPath
  // would report directories as missing.
  return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

const bool kSlashOptions = true;

bool IsAbsolutePath(const std::string& path) {
  if (!path.empty() && IsDirSeparator(path[0])) return true;
  // "C:\src" passes; "C:src" does not, since it is relative to the current directory of drive C.
  return path.size() >= 3 && path[1] == ':' && IsDirSeparator(path[2]);
}

std::string NativePath(const std::string& projectPath) { return projectPath; }

bool GetEnv(const char* name, std::string* value) {
  std::vector<char> buffer(256);
  for (;;) {
    // A variable set to an empty text also returns 0, so the error is cleared first and then tells
    // "empty" from "not set".
    SetLastError(ERROR_SUCCESS);
    DWORD n = GetEnvironmentVariableA(name, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
    // On success n leaves out the terminator; when the buffer is too small n is the size needed
    // with it. A value of 300 characters returns 301, then 300 with the larger buffer. The loop
    // also covers a value that grows between two calls.
    if (n < buffer.size()) {
      value->assign(buffer.data(), n);
      return true;
    }
    buffer.resize(n);
  }
}

bool SetEnv(const char* name, const std::string& value) {
  return SetEnvironmentVariableA(name, value.c_str()) != 0;
}

// Saved in wide characters: the ANSI calls take no directory longer than
// MAX_PATH, and not every name survives the ANSI code page.
bool SaveCurrentDir(std::string* saved) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (n == 0) return false;
    if (n < buffer.size()) {
      // The terminator is stored too, since RestoreCurrentDir hands the characters on as they are:
      // "C:\" has n = 3 and takes 8 bytes.
      saved->assign(reinterpret_cast<const char*>(buffer.data()), (n + 1) * sizeof(wchar_t));
      return true;
    }
    buffer.resize(n);
  }
}

bool RestoreCurrentDir(const std::string& saved) {
  // Copied into wchar_t storage, as the bytes of a string need not be aligned for wide characters.
  // An empty text is refused below.
  std::vector<wchar_t> dir(saved.size() / sizeof(wchar_t));
  saved.copy(reinterpret_cast<char*>(dir.data()), dir.size() * sizeof(wchar_t));
  return !dir.empty() && SetCurrentDirectoryW(dir.data()) != 0;
}

bool SetCurrentDir(const std::string& dir) { return SetCurrentDirectoryA(dir.c_str()) != 0; }

std::string CurrentDir() {
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    DWORD n = GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data());
    if (n == 0) return std::string();
    if (n < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(n);
  }
}

bool Exists(const std::string& path) {
  if (path.size() >= MAX_PATH) return false;
  WIN32_FIND_DATAA found;
  // The search reads the directory entry and not what it leads to, so a symbolic link without a
  // target still exists here.
  HANDLE search = FindFirstFileA(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

FileTime Now() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return FromFileTime(now);
}

FileKind StatPath(const std::string& path, FileIdentity* identity) {
  if (path.empty()) return FileKind::kMissing;
  HANDLE handle = OpenForReading(path, FILE_READ_ATTRIBUTES);
  if (handle == INVALID_HANDLE_VALUE) return FileKind::kMissing;
  FileKind kind = KindOf(handle, identity);
  CloseHandle(handle);
  return kind;
}

int RemoveFile(const std::string& path) {
  return DeleteFileA(path.c_str()) ? 0 : static_cast<int>(GetLastError());
}

bool ListDirectory(const std::string& dir, std::vector<DirectoryEntry>* entries) {
  entries->clear();
  const std::string prefix =
      dir.empty() ? std::string() : (IsDirSeparator(dir.back()) ? dir : dir + "\\");
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((prefix + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  do {
    const std::string name = found.cFileName;
    // In a do-while, continue goes to the condition, so FindNextFileA still moves on to the next
    // entry.
    if (name == "." || name == "..") continue;
    const DWORD attributes = found.dwFileAttributes;
    DirectoryEntry e{name, FileKind::kRegular, (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0};
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) e.kind = FileKind::kDirectory;
    if (e.link) {
      FileIdentity ignored;
      e.kind = StatPath(prefix + name, &ignored);  // what the link leads to
    }
    entries->push_back(std::move(e));
  } while (FindNextFileA(search, &found) != 0);
  // Read before FindClose, which may replace it. FindNextFileA returns 0 at the end and on failure
  // alike; only the error tells them apart.
  const DWORD error = GetLastError();
  FindClose(search);
  if (error == ERROR_NO_MORE_FILES) return true;
  entries->clear();
  SetLastError(error);
  return false;
}

struct ReadOnlyFile::State {
  HANDLE handle = INVALID_HANDLE_VALUE;
};

ReadOnlyFile::ReadOnlyFile() : state_(new State) {}

ReadOnlyFile::~ReadOnlyFile() { Close(); }

void ReadOnlyFile::Close() {
  if (state_->handle != INVALID_HANDLE_VALUE) CloseHandle(state_->handle);
  state_->handle = INVALID_HANDLE_VALUE;
}

bool ReadOnlyFile::Open(const std::string& path, FileIdentity* identity) {
  Close();
  HANDLE handle = OpenForReading(path, GENERIC_READ);
  if (handle == INVALID_HANDLE_VALUE) return false;
  if (KindOf(handle, identity) != FileKind::kRegular) {
    CloseHandle(handle);
    return false;
  }
  state_->handle = handle;
  return true;
}

long ReadOnlyFile::Read(char* buffer, size_t size) {
  DWORD n = 0;
  if (state_->handle == INVALID_HANDLE_VALUE ||
      !ReadFile(state_->handle, buffer, static_cast<DWORD>(size), &n, nullptr))
    return -1;
  return static_cast<long>(n);
}

std::string FindProgram(const std::string& program, const std::string& pathList,
                        const std::string& workingDirectory) {
  auto isFile = [](const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  };
  // More than four characters, so that a bare ".exe" does not count as a name with a suffix.
  // "CL.EXE" leaves the second name empty, and the loops skip it; "cl" is tried as "cl" and
  // "cl.exe".
  const bool hasSuffix =
      program.size() > 4 && _stricmp(program.c_str() + program.size() - 4, ".exe") == 0;
  const std::string names[] = {program, hasSuffix ? std::string() : program + ".exe"};
  if (program.find_first_of("\\/:") != std::string::npos) {
    for (const std::string& name : names) {
      if (!name.empty() && isFile(name)) return name;
    }
    return std::string();
  }
  const std::string dirs =
      (workingDirectory.empty() ? std::string(".") : workingDirectory) + ";" + pathList;
  for (size_t begin = 0; begin <= dirs.size();) {
    size_t end = dirs.find(';', begin);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(begin, end - begin);
    // Both names are tried in one directory before the next, so "cl.exe" in an earlier directory
    // wins over "cl" in a later one.
    for (const std::string& name : names) {
      if (!dir.empty() && !name.empty() && isFile(dir + "\\" + name)) return dir + "\\" + name;
    }
    begin = end + 1;
  }
  return std::string();
}

}  // namespace os
}  // namespace orlix
