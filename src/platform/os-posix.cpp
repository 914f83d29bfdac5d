#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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

bool SetEnv(const char* name, const std::string& value) { return setenv(name, value.c_str(), 1) == 0; }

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

std::FILE* OpenTextFile(const std::string& path, FileTime* time) {
  std::FILE* file = std::fopen(path.c_str(), "re");
  if (file == nullptr) return nullptr;
  struct stat st;
  if (fstat(fileno(file), &st) != 0 || S_ISDIR(st.st_mode)) {
    std::fclose(file);
    return nullptr;
  }
  *time = TimeOf(st);
  return file;
}

}  // namespace os
}  // namespace orlix
