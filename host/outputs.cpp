#include "host/outputs.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/os.h"

namespace orlix {

namespace {
constexpr int64_t kSecond = 1000000000;
}  // namespace

int64_t FileSystemNow(int fd) {
  struct stat st;
  if (fd < 0 || futimens(fd, nullptr) != 0 || fstat(fd, &st) != 0) return 0;
  return static_cast<int64_t>(st.st_mtim.tv_sec) * kSecond + st.st_mtim.tv_nsec;
}

std::string OutputOf(const std::string& command) {
  std::vector<std::string> words = os::SplitCommandLine(command);
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "-o" && i + 1 < words.size()) return words[i + 1];
    if (words[i].size() > 2 && words[i].compare(0, 2, "-o") == 0) return words[i].substr(2);
  }
  return std::string();
}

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
