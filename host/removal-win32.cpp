#include <windows.h>

#include <vector>

#include "host/removal.h"

namespace orlix {

Removed RemoveRegularFile(const std::string& dir, const std::string& name) {
  const std::string path = dir.empty() ? name : dir + "\\" + name;
  // Opened as it stands (a link is opened itself) and removed through the
  // same handle, so that what is looked at and what is removed are one file.
  HANDLE file =
      CreateFileA(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Removed::kMissing
                                                                          : Removed::kKept;
  }
  BY_HANDLE_FILE_INFORMATION info;
  Removed removed = Removed::kKept;
  if (GetFileInformationByHandle(file, &info) && GetFileType(file) == FILE_TYPE_DISK &&
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0) {
    FILE_DISPOSITION_INFO disposition = {TRUE};
    if (SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition))
      removed = Removed::kRemoved;
  }
  CloseHandle(file);
  return removed;
}

}  // namespace orlix
