#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/os.h"

namespace orlix {
namespace os {

const char kPathVariable[] = "PATH";
const char kPathListSeparator = ':';
const char kDirSeparator = '/';

namespace {

FileTime TimeOf(const struct stat& st) {
  return static_cast<FileTime>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace

bool IsDirSeparator(char c) { return c == '/' || c == '\\'; }

std::string NativePath(const std::string& projectPath) {
  std::string path = projectPath;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

bool GetEnv(const char* name, std::string* value) {
  const char* v = std::getenv(name);
  if (v == nullptr) return false;
  *value = v;
  return true;
}

bool SetEnv(const char* name, const std::string& value) {
  return setenv(name, value.c_str(), 1) == 0;
}

bool SaveCurrentDir(std::string* saved) {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return false;
    buffer.resize(buffer.size() * 2);
  }
  *saved = buffer.data();
  return true;
}

bool RestoreCurrentDir(const std::string& saved) { return SetCurrentDir(saved); }

bool SetCurrentDir(const std::string& dir) { return chdir(dir.c_str()) == 0; }

bool Exists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0;
}

bool ReadFileTime(const std::string& path, FileTime* time) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  if (ok) *time = TimeOf(st);
  close(fd);
  return ok;
}

// Text mode changes nothing here, so the file is read in large blocks and
// cut into pieces without a stream: the same pieces, fewer calls.
struct TextFile::State {
  static constexpr size_t kBlock = 65536;
  int fd = -1;
  std::unique_ptr<char[]> block{new char[kBlock]};  // filled by read, never cleared
  size_t begin = 0;
  size_t end = 0;
};

TextFile::TextFile() : state_(new State) {}

TextFile::~TextFile() { Close(); }

void TextFile::Close() {
  if (state_->fd >= 0) close(state_->fd);
  state_->fd = -1;
  state_->begin = state_->end = 0;
}

bool TextFile::Open(const std::string& path, FileTime* time) {
  Close();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return false;
  }
  *time = TimeOf(st);
  state_->fd = fd;
  return true;
}

bool TextFile::ReadPiece(char* buffer, int size) {
  State& s = *state_;
  if (s.fd < 0 || size < 2) return false;
  size_t length = 0;
  const size_t room = static_cast<size_t>(size) - 1;
  while (length < room) {
    if (s.begin == s.end) {
      ssize_t n;
      do {
        n = read(s.fd, s.block.get(), State::kBlock);
      } while (n < 0 && errno == EINTR);
      if (n <= 0) break;
      s.begin = 0;
      s.end = static_cast<size_t>(n);
    }
    size_t want = std::min(s.end - s.begin, room - length);
    const char* from = s.block.get() + s.begin;
    const char* newline = static_cast<const char*>(std::memchr(from, '\n', want));
    size_t take = newline != nullptr ? static_cast<size_t>(newline - from) + 1 : want;
    std::memcpy(buffer + length, from, take);
    length += take;
    s.begin += take;
    if (newline != nullptr) break;
  }
  if (length == 0) return false;
  buffer[length] = '\0';
  return true;
}

}  // namespace os
}  // namespace orlix
