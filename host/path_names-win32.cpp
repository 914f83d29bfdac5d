/*
 * Answers the path questions with the ANSI Windows calls: folds paths into keys that compare
 * equal, finds names Windows would not keep as written, and has the system name an opened
 * directory. ResolveBelow declines every call, so ResolveAbsolute always ends in ResolveDirectory
 * here.
 */
#include <windows.h>

#include <algorithm>
#include <vector>

#include "host/path_names.h"
#include "host/windows_text.h"

namespace orlix {

// Both src/a.c and SRC\A.C give SRC\A.C. The key is for comparing, not for showing, as the path's
// own case is lost.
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
  // When the upper-cased text cannot be converted back, the key keeps its case and only its
  // separators are changed.
  return ToAnsi(wide.data(), wide.size(), &upper) ? upper : key;
}

namespace {

// The devices whose names Windows keeps in every directory.
bool IsDeviceName(std::string stem) {
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
  // COM1 to COM9 and LPT1 to LPT9 match; COM0 and COM10 do not.
  return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
         stem[3] >= '1' && stem[3] <= '9';
}

}  // namespace

std::string UnusableName(const std::string& path) {
  for (size_t begin = 0; begin < path.size();) {
    size_t end = path.find_first_of("/\\", begin);
    if (end == std::string::npos) end = path.size();
    const std::string name = path.substr(begin, end - begin);
    begin = end + 1;
    if (name.empty() || name == "." || name == "..") continue;
    // Only the part before the first dot counts, so nul.tar.gz is refused just as NUL is.
    if (IsDeviceName(name.substr(0, name.find('.'))))
      return name + " is the name of a device on Windows, which no file can have";
    if (name.back() == '.' || name.back() == ' ')
      return name + " ends in a dot or a blank, which Windows drops from a file's name";
  }
  return std::string();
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
    // On success n leaves out the closing null; when the buffer is too small it is the size
    // needed, null included, so n equal to the size also means another try.
    if (n < buffer.size()) {
      name->assign(buffer.data(), n);
      break;
    }
    buffer.resize(n + 1);
  }
  // The system's own prefix for paths of any length.
  if (name->compare(0, 8, "\\\\?\\UNC\\") == 0) {
    // \\?\UNC\server\share becomes \\server\share. This prefix is tested first because the shorter
    // one matches it too and would leave UNC\server\share.
    name->replace(0, 8, "\\\\");
  } else if (name->compare(0, 4, "\\\\?\\") == 0) {
    name->erase(0, 4);
  }
  return true;
}

}  // namespace

bool ResolveDirectory(const std::string& dir, std::string* resolved) {
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory cannot be opened. Links are followed, as
  // FILE_FLAG_OPEN_REPARSE_POINT is not given.
  HANDLE handle = CreateFileA(dir.empty() ? "." : dir.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  // A plain file opens just as well, so the attribute decides before its name is asked for.
  const bool found = GetFileInformationByHandle(handle, &info) &&
                     (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                     FinalName(handle, resolved);
  CloseHandle(handle);
  return found;
}

bool ResolveBelow(const std::string&, const std::string&, std::string*) { return false; }

LinkState LinkStateOf(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LinkState::kNothing;
  // Tested before the directory bit, since a junction or a link to a directory carries both.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return LinkState::kLink;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? LinkState::kDirectory : LinkState::kOther;
}

}  // namespace orlix
