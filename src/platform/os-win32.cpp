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

// The last-write time of an open CRT descriptor, in 100 ns units.
bool DescriptorTime(int fd, FileTime* time) {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  FILETIME written;
  if (handle == INVALID_HANDLE_VALUE || !GetFileTime(handle, nullptr, nullptr, &written))
    return false;
  *time = static_cast<FileTime>((static_cast<uint64_t>(written.dwHighDateTime) << 32) |
                                written.dwLowDateTime);
  return true;
}

}  // namespace

bool IsDirSeparator(char c) { return c == '\\' || c == '/'; }

std::string NativePath(const std::string& projectPath) { return projectPath; }

bool GetEnv(const char* name, std::string* value) {
  std::vector<char> buffer(256);
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    DWORD n = GetEnvironmentVariableA(name, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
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
      saved->assign(reinterpret_cast<const char*>(buffer.data()), (n + 1) * sizeof(wchar_t));
      return true;
    }
    buffer.resize(n);
  }
}

bool RestoreCurrentDir(const std::string& saved) {
  std::vector<wchar_t> dir(saved.size() / sizeof(wchar_t));
  saved.copy(reinterpret_cast<char*>(dir.data()), dir.size() * sizeof(wchar_t));
  return !dir.empty() && SetCurrentDirectoryW(dir.data()) != 0;
}

bool SetCurrentDir(const std::string& dir) { return SetCurrentDirectoryA(dir.c_str()) != 0; }

bool Exists(const std::string& path) {
  if (path.size() >= MAX_PATH) return false;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

bool ReadFileTime(const std::string& path, FileTime* time) {
  int fd = -1;
  if (_sopen_s(&fd, path.c_str(), _O_RDONLY | _O_BINARY, _SH_DENYNO, _S_IREAD | _S_IWRITE) != 0)
    return false;
  bool ok = DescriptorTime(fd, time);
  _close(fd);
  return ok;
}

// Text mode: a carriage return before a line feed does not reach the text.
struct TextFile::State {
  std::FILE* file = nullptr;
};

TextFile::TextFile() : state_(new State) {}

TextFile::~TextFile() { Close(); }

void TextFile::Close() {
  if (state_->file != nullptr) std::fclose(state_->file);
  state_->file = nullptr;
}

bool TextFile::Open(const std::string& path, FileTime* time) {
  Close();
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return false;
  if (!DescriptorTime(_fileno(file), time)) {
    std::fclose(file);
    return false;
  }
  state_->file = file;
  return true;
}

bool TextFile::ReadPiece(char* buffer, int size) {
  return state_->file != nullptr && std::fgets(buffer, size, state_->file) != nullptr;
}

}  // namespace os
}  // namespace orlix
