#include <fcntl.h>
#include <sys/stat.h>

#include "host/outputs.h"

namespace orlix {

namespace {
constexpr int64_t kSecond = 1000000000;
}  // namespace

bool StampOutput(const std::string& path, int64_t startedAt) {
  if (startedAt <= 0) return false;
  // A file system that keeps whole seconds stamps files with no fraction:
  // the time goes back a whole second then.
  const int64_t granularity = startedAt % kSecond == 0 ? kSecond : 1;
  const int64_t stamp = startedAt - granularity;
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(stamp / kSecond);
  times[1].tv_nsec = static_cast<long>(stamp % kSecond);
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

}  // namespace orlix
