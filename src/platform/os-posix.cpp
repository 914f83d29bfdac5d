/*
 * Answers os.h with POSIX calls. StatPath and ReadOnlyFile::Open turn a stat record into a kind
 * and an identity through the same helper, so an identity taken by path can be compared with one
 * taken from an open file. Listing a directory falls back on the lookup by path for entries whose
 * kind the listing leaves open. The one resource held between calls is the descriptor of a
 * ReadOnlyFile, replaced by Open and released by its destructor.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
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

// The seconds are widened before the multiplication, so a 32-bit time_t does not overflow: 2 s and
// 5 ns give 2000000005.
FileTime NanosecondsOf(const timespec& t) {
  return static_cast<FileTime>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

FileKind KindOf(const struct stat& st, FileIdentity* identity) {
  identity->device = static_cast<uint64_t>(st.st_dev);
  identity->inode = static_cast<uint64_t>(st.st_ino);
  identity->size = static_cast<uint64_t>(st.st_size);
  identity->modified = NanosecondsOf(st.st_mtim);
  identity->changed = NanosecondsOf(st.st_ctim);
  if (S_ISREG(st.st_mode)) return FileKind::kRegular;
  if (S_ISDIR(st.st_mode)) return FileKind::kDirectory;
  return FileKind::kOther;
}

}  // namespace

const bool kSlashOptions = false;

bool IsAbsolutePath(const std::string& path) { return !path.empty() && IsDirSeparator(path[0]); }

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
  *saved = CurrentDir();
  return !saved->empty();
}

bool RestoreCurrentDir(const std::string& saved) { return SetCurrentDir(saved); }

bool SetCurrentDir(const std::string& dir) { return chdir(dir.c_str()) == 0; }

std::string CurrentDir() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    // ERANGE alone means the buffer is too small, and 4096 bytes become 8192; any other error
    // would come back at every size.
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

bool Exists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0;
}

FileTime Now() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return NanosecondsOf(now);
}

FileKind StatPath(const std::string& path, FileIdentity* identity) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) return FileKind::kMissing;
  return KindOf(st, identity);
}

int RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0 ? 0 : errno; }

bool ListDirectory(const std::string& dir, std::vector<DirectoryEntry>* entries) {
  entries->clear();
  DIR* listing = opendir(dir.empty() ? "." : dir.c_str());
  if (listing == nullptr) return false;
  const std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
  // readdir tells an error from the end only through errno.
  for (errno = 0; const dirent* entry = readdir(listing); errno = 0) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    DirectoryEntry e{name, FileKind::kOther, entry->d_type == DT_LNK};
    if (entry->d_type == DT_REG) {
      e.kind = FileKind::kRegular;
    } else if (entry->d_type == DT_DIR) {
      e.kind = FileKind::kDirectory;
    } else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      // A file system that tells no kinds, or a link to follow.
      FileIdentity ignored;
      e.kind = StatPath(prefix + name, &ignored);
      struct stat st;
      // StatPath has looked through the link, and DT_UNKNOWN tells nothing of one, so lstat looks
      // at the entry itself. A link without a target is listed as kMissing.
      e.link = lstat((prefix + name).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    }
    entries->push_back(std::move(e));
  }
  // Kept before closedir, which may change errno, and put back for the caller below.
  const int error = errno;
  closedir(listing);
  if (error == 0) return true;
  entries->clear();
  errno = error;
  return false;
}

struct ReadOnlyFile::State {
  int fd = -1;
};

ReadOnlyFile::ReadOnlyFile() : state_(new State) {}

ReadOnlyFile::~ReadOnlyFile() { Close(); }

void ReadOnlyFile::Close() {
  if (state_->fd >= 0) close(state_->fd);
  // Marks the file closed, so that a second Close, or the destructor, does not close a number the
  // system has since given to another file.
  state_->fd = -1;
}

bool ReadOnlyFile::Open(const std::string& path, FileIdentity* identity) {
  Close();
  // Without blocking: opening a FIFO for reading waits for a writer.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st;
  // Asked of the descriptor, not the path: identity then belongs to the file that will be read,
  // even if the path is replaced after open.
  if (fstat(fd, &st) != 0 || KindOf(st, identity) != FileKind::kRegular) {
    close(fd);
    return false;
  }
  state_->fd = fd;
  return true;
}

long ReadOnlyFile::Read(char* buffer, size_t size) {
  if (state_->fd < 0) return -1;
  for (;;) {
    ssize_t n = read(state_->fd, buffer, size);
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) return -1;
  }
}

std::string FindProgram(const std::string& program, const std::string& pathList,
                        const std::string& workingDirectory) {
  if (program.find('/') != std::string::npos) return program;
  // The <= gives an empty last entry its turn: for "/usr/bin:" begin is 0, then 9, and the second
  // pass tries the program in ".". An empty list does the same at 0.
  for (size_t begin = 0; begin <= pathList.size();) {
    size_t end = pathList.find(':', begin);
    if (end == std::string::npos) end = pathList.size();
    std::string candidate =
        (end == begin ? std::string(".") : pathList.substr(begin, end - begin)) + "/" + program;
    // Tested from workingDirectory but returned without it: with "bin" in the list and "/w" as
    // workingDirectory, "/w/bin/cc" is looked at and "bin/cc" returned, which is right for a child
    // started in "/w".
    std::string seen = candidate[0] != '/' && !workingDirectory.empty()
                           ? workingDirectory + "/" + candidate
                           : candidate;
    struct stat st;
    // Directories commonly carry execute permission too, so access alone would accept one.
    if (stat(seen.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(seen.c_str(), X_OK) == 0)
      return candidate;
    begin = end + 1;
  }
  return std::string();
}

}  // namespace os
}  // namespace orlix
