#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/own_file.h"

namespace orlix {

namespace {

int Fd(intptr_t handle) { return static_cast<int>(handle); }

// Enough for the first line of any file of ours.
constexpr size_t kFirstBytes = 256;
// A lock holds its header alone.
constexpr uint64_t kLockBound = 4096;

// What stands at a path that is no regular file, or cannot be opened.
std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "no regular file";
}

std::string OpenProblem(int error, const std::string& path, const OwnFormat& format) {
  if (error == ELOOP) return NotOursMessage(path, format, "a symbolic link");
  if (error == EISDIR) return NotOursMessage(path, format, "a directory");
  return "cannot open " + path + ": " + std::strerror(error);
}

// Whether fd is a regular file; *error says what it is otherwise.
bool IsRegular(int fd, const std::string& path, const OwnFormat& format, struct stat* st,
               std::string* error) {
  if (fstat(fd, st) != 0) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  if (S_ISREG(st->st_mode)) return true;
  *error = NotOursMessage(path, format, KindOf(st->st_mode));
  return false;
}

// Reads at most limit bytes from the start of fd, whose size was expected
// when it was looked at; false when a read failed.
bool ReadUpTo(int fd, size_t limit, size_t expected, std::string* bytes) {
  bytes->clear();
  // Read into place: a log or a cache is read on every run.
  bytes->reserve(std::min(limit, expected + 1));
  char buffer[65536];
  while (bytes->size() < limit) {
    const size_t want = std::min(sizeof buffer, limit - bytes->size());
    const ssize_t n = pread(fd, buffer, want, static_cast<off_t>(bytes->size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    bytes->append(buffer, static_cast<size_t>(n));
    // A read short of what was asked, at the size the file had: its end,
    // with no read more to say so.
    if (static_cast<size_t>(n) < want && bytes->size() == expected) break;
  }
  return true;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Creates a file beside path that nobody else has, not through a link:
// its descriptor, and its name in *name; -1 when none can be made.
int CreateTemporary(const std::string& path, std::string* name) {
  static unsigned serial = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    *name = path + ".new-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
    const int fd =
        ::open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Opens path as one of ours is opened, never through a link and never
// waiting (a FIFO), and checks that it is a regular file: its descriptor,
// with *st; -1 with *state kMissing, or kForeign and *error set.
int OpenOwn(const std::string& path, const OwnFormat& format, int flags, struct stat* st,
            OwnState* state, std::string* error) {
  const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *state = errno == ENOENT || errno == ENOTDIR ? OwnState::kMissing : OwnState::kForeign;
    if (*state == OwnState::kForeign) *error = OpenProblem(errno, path, format);
    return -1;
  }
  if (IsRegular(fd, path, format, st, error)) return fd;
  close(fd);
  *state = OwnState::kForeign;
  return -1;
}

os::FileIdentity IdentityOf(const struct stat& st) {
  const auto nanoseconds = [](const timespec& t) {
    return static_cast<os::FileTime>(t.tv_sec) * 1000000000 + t.tv_nsec;
  };
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
          static_cast<uint64_t>(st.st_size), nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}

}  // namespace

OwnFile::~OwnFile() { Close(); }

os::FileIdentity OwnFile::identity() const {
  struct stat st;
  if (Fd(handle_) >= 0 && changed_ && fstat(Fd(handle_), &st) == 0) return IdentityOf(st);
  return identity_;
}

bool OwnFile::ReadBody() {
  struct stat st;
  if (Fd(handle_) < 0 || fstat(Fd(handle_), &st) != 0 ||
      !ReadUpTo(Fd(handle_), static_cast<size_t>(st.st_size), static_cast<size_t>(st.st_size),
                &body_))
    return false;
  body_.erase(0, OwnHeaderSize(*format_));
  return true;
}

void OwnFile::Close() {
  if (Fd(handle_) >= 0) close(Fd(handle_));
  handle_ = -1;
}

OwnState OwnFile::Open(const std::string& path, const OwnFormat& format, uint64_t bound, bool write,
                       const os::FileIdentity* unlessAs) {
  Close();
  path_ = path;
  format_ = &format;
  body_.clear();
  error_.clear();
  struct stat st;
  OwnState failed = OwnState::kMissing;
  handle_ = OpenOwn(path, format, write ? O_RDWR : O_RDONLY, &st, &failed, &error_);
  if (Fd(handle_) < 0) return failed;
  std::string bytes;
  // A file larger than its bound is never read whole: its first line says
  // whether it is ours, to be written afresh.
  identity_ = IdentityOf(st);
  changed_ = false;
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  const bool known = unlessAs != nullptr && *unlessAs == identity_;
  const size_t limit = size <= bound && !known ? static_cast<size_t>(bound) + 1 : kFirstBytes;
  if (!ReadUpTo(Fd(handle_), limit, static_cast<size_t>(std::min<uint64_t>(size, limit)), &bytes)) {
    error_ = "cannot read " + path + ": " + std::strerror(errno);
    Close();
    return OwnState::kForeign;
  }
  return Take(path, format, &bytes, size, bound, known, write);
}

OwnState WholeOwnFile::Open(const std::string& path, const OwnFormat& format, uint64_t bound) {
  Clear();
  error_.clear();
  struct stat st;
  OwnState state = OwnState::kMissing;
  const int fd = OpenOwn(path, format, O_RDONLY, &st, &state, &error_);
  if (fd < 0) return state;
  // More than a file of this project holds is never read past its first
  // line, which says whether it is ours, to be written afresh.
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  const size_t limit = size <= bound ? static_cast<size_t>(bound) + 1 : kFirstBytes;
  const bool read =
      ReadUpTo(fd, limit, static_cast<size_t>(std::min<uint64_t>(size, limit)), &bytes_);
  if (!read) error_ = "cannot read " + path + ": " + std::strerror(errno);
  close(fd);
  return Take(path, format, size, bound, read);
}

bool OwnFile::OpenLock(const std::string& path, const OwnFormat& format) {
  Close();
  path_ = path;
  format_ = &format;
  error_.clear();
  handle_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (Fd(handle_) < 0) {
    error_ = OpenProblem(errno, path, format);
    return false;
  }
  struct stat st;
  std::string bytes;
  if (IsRegular(Fd(handle_), path, format, &st, &error_)) {
    identity_ = IdentityOf(st);
    changed_ = false;
    const size_t size = static_cast<size_t>(std::min<uint64_t>(st.st_size, kFirstBytes));
    if (!ReadUpTo(Fd(handle_), kFirstBytes, size, &bytes)) {
      error_ = "cannot read " + path + ": " + std::strerror(errno);
    } else if (ClassifyOwnFile(format, bytes, static_cast<uint64_t>(st.st_size), kLockBound) ==
               OwnState::kForeign) {
      error_ = NotOursMessage(path, format, "a file that orlixmake did not write");
    }
  }
  if (error_.empty()) return true;
  Close();
  return false;
}

bool OwnFile::TryLock() {
  while (flock(Fd(handle_), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return false;
    if (errno != EINTR) {
      error_ = "cannot lock " + path_ + ": " + std::strerror(errno);
      return false;
    }
  }
  // Made by this run or an older orlixmake: said to be ours from now on.
  // (A lock that held its header when it was opened holds it still: no
  // run ever empties one.)
  struct stat st;
  if (identity_.size == 0 && fstat(Fd(handle_), &st) == 0 && st.st_size == 0) {
    const std::string header = std::string(format_->header) + "\n";
    changed_ = true;
    if (pwrite(Fd(handle_), header.data(), header.size(), 0) != static_cast<ssize_t>(header.size()))
      error_ = "cannot write " + path_ + ": " + std::strerror(errno);
  }
  return error_.empty();
}

int64_t OwnFile::Touch() {
  struct stat st;
  changed_ = true;
  if (!open() || futimens(Fd(handle_), nullptr) != 0 || fstat(Fd(handle_), &st) != 0) return 0;
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

bool OwnFile::TruncateBody(size_t size) {
  changed_ = true;
  if (Fd(handle_) < 0 ||
      ftruncate(Fd(handle_), static_cast<off_t>(OwnHeaderSize(*format_) + size)) != 0)
    return false;
  body_.resize(std::min(body_.size(), size));
  return true;
}

bool OwnFile::Append(const std::string& bytes) {
  changed_ = true;
  if (Fd(handle_) < 0 || lseek(Fd(handle_), 0, SEEK_END) < 0) return false;
  return WriteAll(Fd(handle_), bytes.data(), bytes.size());
}

bool ProcessRuns(uint64_t id) {
  const pid_t pid = static_cast<pid_t>(id);
  return static_cast<uint64_t>(pid) != id || pid <= 0 || kill(pid, 0) == 0 || errno != ESRCH;
}

bool WriteByRename(const std::string& path, std::initializer_list<std::string_view> pieces,
                   std::string* error, Durability durability) {
  std::string temporary;
  const int fd = CreateTemporary(path, &temporary);
  if (fd < 0) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  bool written = true;
  for (std::string_view piece : pieces)
    written = written && WriteAll(fd, piece.data(), piece.size());
  written = written && (durability == Durability::kRemade || fsync(fd) == 0);
  written = close(fd) == 0 && written;
  if (written && rename(temporary.c_str(), path.c_str()) == 0) return true;
  *error = "cannot write " + path + ": " + std::strerror(errno);
  unlink(temporary.c_str());
  return false;
}

}  // namespace orlix
