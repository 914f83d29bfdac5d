#include <windows.h>

#include <algorithm>
#include <vector>

#include "host/path_names.h"
#include "host/windows_text.h"

namespace orlix {

std::string PathKey(const std::string& path) {
  std::string key = path;
  std::replace(key.begin(), key.end(), '/', '\\');
  const bool ascii = std::all_of(key.begin(), key.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    for (char& c : key) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return key;
  }
  // The file system folds case by the upper-case letters of its table,
  // which the system's own upper-casing of wide characters follows.
  std::wstring wide = Widen(key);
  if (!wide.empty()) CharUpperBuffW(&wide[0], static_cast<DWORD>(wide.size()));
  std::string upper;
  return ToAnsi(wide.data(), wide.size(), &upper) ? upper : key;
}

namespace {

// What the system names the directory open at handle, every link followed:
// "C:\\dir", "\\\\server\\share\\dir".
bool FinalName(HANDLE handle, std::string* name) {
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetFinalPathNameByHandleA(handle, buffer.data(),
                                              static_cast<DWORD>(buffer.size()), VOLUME_NAME_DOS);
    if (n == 0) return false;
    if (n < buffer.size()) {
      name->assign(buffer.data(), n);
      break;
    }
    buffer.resize(n + 1);
  }
  // The system's own prefix for paths of any length.
  if (name->compare(0, 8, "\\\\?\\UNC\\") == 0) {
    name->replace(0, 8, "\\\\");
  } else if (name->compare(0, 4, "\\\\?\\") == 0) {
    name->erase(0, 4);
  }
  return true;
}

}  // namespace

bool ResolveDirectory(const std::string& dir, std::string* resolved) {
  HANDLE handle = CreateFileA(dir.empty() ? "." : dir.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool found = GetFileInformationByHandle(handle, &info) &&
                     (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                     FinalName(handle, resolved);
  CloseHandle(handle);
  return found;
}

LinkState LinkStateOf(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LinkState::kNothing;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return LinkState::kLink;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? LinkState::kDirectory : LinkState::kOther;
}

}  // namespace orlix
