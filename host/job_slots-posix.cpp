#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "host/job_slots.h"

namespace orlix {

namespace {

// Whether others may remove or rename what this user makes in directory:
// it is writable by them and has no sticky bit.
bool OthersMayReplaceIn(const std::string& directory) {
  struct stat st;
  if (stat(directory.c_str(), &st) != 0) return true;
  return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0;
}

// Makes a named pipe of this user's alone, under a name no one had, in
// directory; its path, or "" with errno set.
std::string MakeFifoIn(const std::string& directory) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "/orlixmake-slots-%d-%08x", static_cast<int>(getpid()),
                  static_cast<unsigned>(std::random_device()()));
    const std::string path = directory + name;
    // mkfifo makes nothing where anything, a symbolic link too, is.
    if (mkfifo(path.c_str(), 0600) == 0) return path;
    if (errno != EEXIST) return std::string();
  }
  return std::string();
}

}  // namespace

std::unique_ptr<OfferedSlots> OfferedSlots::Create(std::string* error) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string top(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp");
  // In a sticky or private directory, no one else can remove or swap the
  // pipe, so it goes there directly; a directory of its own, which costs
  // three times a pipe's making on ext4, only where others could.
  std::string directory;
  if (OthersMayReplaceIn(top)) {
    directory = top + "/orlixmake-slots-XXXXXX";
    if (mkdtemp(&directory[0]) == nullptr) {
      *error = "cannot make a directory for the job slots: " + std::string(std::strerror(errno));
      return nullptr;
    }
  }
  const std::string path = MakeFifoIn(directory.empty() ? top : directory);
  int descriptor = -1;
  if (!path.empty()) descriptor = open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0) {
    *error = "cannot make the job slots' pipe in " + (directory.empty() ? top : directory) + ": " +
             std::strerror(errno);
    if (!path.empty()) unlink(path.c_str());
    if (!directory.empty()) rmdir(directory.c_str());
    return nullptr;
  }
  return std::unique_ptr<OfferedSlots>(
      new OfferedSlots(directory, path, "fifo:" + path, descriptor));
}

OfferedSlots::~OfferedSlots() {
  close(static_cast<int>(handle_));
  unlink(path_.c_str());
  if (!directory_.empty()) rmdir(directory_.c_str());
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
