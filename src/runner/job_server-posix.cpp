#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "runner/job_server.h"

namespace orlix {

struct JobServer::Platform {
  // Descriptions of this process's own, non-blocking: make's stay blocking,
  // as it asks of its clients, and a read must never stall the build.
  int readEnd = -1;
  int writeEnd = -1;
  std::string held;     // the token bytes taken, given back as they came
  bool broken = false;  // the pipe can no longer be read

  ~Platform() {
    if (readEnd >= 0) close(readEnd);
    if (writeEnd >= 0) close(writeEnd);
  }
};

namespace {

constexpr const char kFifoPrefix[] = "fifo:";

// A descriptor's number, written in decimal digits alone.
bool ParseDescriptor(const std::string& text, int* fd) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  *fd = std::atoi(text.c_str());
  return true;
}

// Whether fd is open as a pipe (or named pipe) that can be used the way
// access says; st receives what it is.
bool IsPipeEnd(int fd, int access, struct stat* st) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  const int mode = flags & O_ACCMODE;
  if (mode != access && mode != O_RDWR) return false;
  return fstat(fd, st) == 0 && S_ISFIFO(st->st_mode);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens path (a named pipe, or a pipe's entry under /proc) as a
// description of this process's own, in non-blocking mode, when it is the
// pipe expected; -1 otherwise.
int OpenPipe(const char* path, int access, const struct stat& expected) {
  const int fd = open(path, access | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode) || !SameFile(st, expected))) {
    close(fd);
    return -1;
  }
  return fd;
}

// Both ends of make 4.4's named pipe at path, refused before it is opened
// when it is something else, so that no device is opened on its word.
// The write end is opened once this process reads the pipe: no wait for a
// reader.
void OpenNamedPipe(const std::string& path, int* readEnd, int* writeEnd) {
  struct stat pipe;
  if (path.empty() || stat(path.c_str(), &pipe) != 0 || !S_ISFIFO(pipe.st_mode)) return;
  *readEnd = OpenPipe(path.c_str(), O_RDONLY, pipe);
  if (*readEnd >= 0) *writeEnd = OpenPipe(path.c_str(), O_WRONLY, pipe);
}

// Both ends of make 4.3's pipe behind the inherited descriptors "R,W",
// opened anew through /proc.
void OpenInheritedPipe(const std::string& auth, int* readEnd, int* writeEnd) {
  const size_t comma = auth.find(',');
  int r, w;
  struct stat pipe, writeSide;
  if (comma == std::string::npos || !ParseDescriptor(auth.substr(0, comma), &r) ||
      !ParseDescriptor(auth.substr(comma + 1), &w) || !IsPipeEnd(r, O_RDONLY, &pipe) ||
      !IsPipeEnd(w, O_WRONLY, &writeSide) || !SameFile(pipe, writeSide))
    return;
  char path[40];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", r);
  *readEnd = OpenPipe(path, O_RDONLY, pipe);
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", w);
  if (*readEnd >= 0) *writeEnd = OpenPipe(path, O_WRONLY, pipe);
}

}  // namespace

JobServer::JobServer(std::unique_ptr<Platform> platform) : platform_(std::move(platform)) {}

JobServer::~JobServer() {
  while (!platform_->held.empty()) Give();
}

std::unique_ptr<JobServer> JobServer::Open(const std::string& auth) {
  std::unique_ptr<Platform> p(new Platform);
  if (auth.compare(0, sizeof kFifoPrefix - 1, kFifoPrefix) == 0) {
    OpenNamedPipe(auth.substr(sizeof kFifoPrefix - 1), &p->readEnd, &p->writeEnd);
  } else {
    OpenInheritedPipe(auth, &p->readEnd, &p->writeEnd);
  }
  if (p->readEnd < 0 || p->writeEnd < 0) return nullptr;
  return std::unique_ptr<JobServer>(new JobServer(std::move(p)));
}

bool JobServer::TryTake() {
  Platform& p = *platform_;
  if (p.broken) return false;
  char token;
  ssize_t n;
  do {
    n = read(p.readEnd, &token, 1);
  } while (n < 0 && errno == EINTR);
  if (n == 1) {
    p.held.push_back(token);
    return true;
  }
  // Another client was quicker; anything else will not get better.
  if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) p.broken = true;
  return false;
}

void JobServer::Give() {
  Platform& p = *platform_;
  if (p.held.empty()) return;
  const char token = p.held.back();
  p.held.pop_back();
  // This object keeps a read end open, so the write cannot raise SIGPIPE;
  // a pipe too full to take it (never so by make) loses the token rather
  // than stall the build.
  ssize_t n;
  do {
    n = write(p.writeEnd, &token, 1);
  } while (n < 0 && errno == EINTR);
}

intptr_t JobServer::WaitHandle() const {
  return platform_->broken ? kNoWaitHandle : platform_->readEnd;
}

}  // namespace orlix
