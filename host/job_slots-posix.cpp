#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/job_slots.h"

namespace orlix {

std::unique_ptr<OfferedSlots> OfferedSlots::Create(std::string* error) {
  const char* tmp = std::getenv("TMPDIR");
  std::string directory =
      std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/orlixmake-slots-XXXXXX";
  // A directory only this user may enter: no one else can plant or swap
  // the pipe.
  if (mkdtemp(&directory[0]) == nullptr) {
    *error = "cannot make a directory for the job slots: " + std::string(std::strerror(errno));
    return nullptr;
  }
  const std::string path = directory + "/slots";
  int descriptor = -1;
  if (mkfifo(path.c_str(), 0600) == 0)
    descriptor = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    *error = "cannot make the job slots' pipe " + path + ": " + std::strerror(errno);
    unlink(path.c_str());
    rmdir(directory.c_str());
    return nullptr;
  }
  return std::unique_ptr<OfferedSlots>(
      new OfferedSlots(directory, path, "fifo:" + path, descriptor));
}

OfferedSlots::~OfferedSlots() {
  close(static_cast<int>(handle_));
  unlink(path_.c_str());
  rmdir(directory_.c_str());
}

bool OfferedSlots::Fill(int count) {
  const std::string tokens(static_cast<size_t>(count > 0 ? count : 0), '+');
  size_t written = 0;
  while (written < tokens.size()) {
    const ssize_t n =
        write(static_cast<int>(handle_), tokens.data() + written, tokens.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace orlix
