/*
 * Answers the path questions with POSIX calls. Paths are compared byte for byte and no name is
 * refused; a directory is resolved whole by realpath or, under an already resolved parent, by a
 * single lstat.
 */
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <utility>

#include "host/path_names.h"

namespace orlix {

std::string PathKey(const std::string& path) { return path; }

std::string UnusableName(const std::string&) { return std::string(); }

bool ResolveDirectory(const std::string& dir, std::string* resolved) {
  char buffer[PATH_MAX];
  if (realpath(dir.empty() ? "." : dir.c_str(), buffer) == nullptr) return false;
  *resolved = buffer;
  return true;
}

bool ResolveBelow(const std::string& parent, const std::string& name, std::string* resolved) {
  std::string path = parent;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  struct stat st;
  // lstat does not follow a link, so a link to a directory fails here and ResolveAbsolute falls
  // back to ResolveDirectory.
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  *resolved = std::move(path);
  return true;
}

LinkState LinkStateOf(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return LinkState::kNothing;
  if (S_ISLNK(st.st_mode)) return LinkState::kLink;
  return S_ISDIR(st.st_mode) ? LinkState::kDirectory : LinkState::kOther;
}

}  // namespace orlix
