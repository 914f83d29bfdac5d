#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/removal.h"

namespace orlix {

Removed RemoveRegularFile(const std::string& dir, const std::string& name) {
  // The directory is held open, so that what is looked at and what is
  // removed are one file, whatever is renamed meanwhile.
  const int at = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (at < 0) return errno == ENOENT ? Removed::kMissing : Removed::kKept;
  struct stat st;
  Removed removed = Removed::kKept;
  if (fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) removed = Removed::kMissing;
  } else if (S_ISREG(st.st_mode) && unlinkat(at, name.c_str(), 0) == 0) {
    removed = Removed::kRemoved;
  }
  close(at);
  return removed;
}

}  // namespace orlix
