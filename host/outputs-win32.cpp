#include <windows.h>

#include "host/outputs.h"

namespace orlix {

namespace {
constexpr int64_t kSecond = 1000000000;
constexpr int64_t kTick = 100;  // the unit of a file time
}  // namespace

bool StampOutput(const std::string& path, int64_t startedAt) {
  if (startedAt <= 0) return false;
  // FAT keeps two seconds, and times of whole seconds come from a file
  // system that keeps no fraction: the time goes back a whole second then.
  const int64_t granularity = startedAt % kSecond == 0 ? kSecond : kTick;
  const uint64_t units =
      static_cast<uint64_t>((startedAt - granularity) / kTick) + 116444736000000000ULL;
  FILETIME stamp;
  stamp.dwLowDateTime = static_cast<DWORD>(units);
  stamp.dwHighDateTime = static_cast<DWORD>(units >> 32);
  HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool stamped = SetFileTime(file, nullptr, nullptr, &stamp) != 0;
  CloseHandle(file);
  return stamped;
}

}  // namespace orlix
