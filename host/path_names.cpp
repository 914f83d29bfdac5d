#include "host/path_names.h"

#include <unordered_map>

#include "depend/paths.h"
#include "platform/os.h"

namespace orlix {

size_t NameStart(const std::string& path) {
  for (size_t i = path.size(); i > 0; --i) {
    if (os::IsDirSeparator(path[i - 1])) return i;
  }
  return 0;
}

std::string AsDirectoryPath(const std::string& dir) {
  if (dir.empty() || os::IsDirSeparator(dir.back())) return dir;
  return dir + os::kDirSeparator;
}

bool LeavesDirectory(const std::string& path) {
  if (path.empty() || os::IsAbsolutePath(path)) return true;
  const std::string normal = NormalizePath(path);
  return normal.compare(0, 2, "..") == 0 && (normal.size() == 2 || os::IsDirSeparator(normal[2]));
}

namespace {

// The directories named absolutely that this process resolved, with a
// separator at their ends: what a link there reaches is taken as it was
// first seen.
std::unordered_map<std::string, std::string>& ResolvedOnce() {
  static std::unordered_map<std::string, std::string> resolved;
  return resolved;
}

// dir, absolute with a separator at its end, resolved once a process:
// from the directory it lies in where it is a directory and no link there
// (one look, where realpath takes one for each component), else as a whole.
bool ResolveAbsolute(const std::string& dir, std::string* directory) {
  auto& resolvedOnce = ResolvedOnce();
  auto known = resolvedOnce.find(dir);
  if (known != resolvedOnce.end()) {
    *directory = known->second;
    return true;
  }
  const size_t end = dir.size() - 1;
  const size_t start = NameStart(dir.substr(0, end));
  const std::string name = dir.substr(start, end - start);
  std::string parent, resolved;
  const bool below = start > 0 && !name.empty() && name != "." && name != ".." &&
                     os::IsDirSeparator(dir[end]) &&
                     ResolveAbsolute(dir.substr(0, start), &parent) &&
                     ResolveBelow(parent, name, &resolved);
  if (!below && !ResolveDirectory(dir, &resolved)) return false;
  *directory = AsDirectoryPath(resolved);
  resolvedOnce.emplace(dir, *directory);
  return true;
}

}  // namespace

bool DirectoryOfFile(const std::string& path, std::string* directory) {
  // A workspace names each of its projects' files more than once as it
  // reads them (the workspace, the kept layout, the project file); a
  // directory named absolutely is resolved once a run. A relative one
  // depends on the current directory, and is resolved every time.
  const std::string dir = path.substr(0, NameStart(path));
  if (os::IsAbsolutePath(dir)) return ResolveAbsolute(dir, directory);
  std::string resolved;
  if (!ResolveDirectory(dir, &resolved)) return false;
  *directory = AsDirectoryPath(resolved);
  return true;
}

bool IsInside(const std::string& path, const std::string& dir) {
  const std::string p = PathKey(path);
  const std::string d = PathKey(dir);
  if (d.empty() || p.compare(0, d.size(), d) != 0) return false;
  return p.size() == d.size() || os::IsDirSeparator(d.back()) || os::IsDirSeparator(p[d.size()]);
}

}  // namespace orlix
