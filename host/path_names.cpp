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

bool DirectoryOfFile(const std::string& path, std::string* directory) {
  // A workspace names each of its projects' files more than once as it
  // reads them (the workspace, the kept layout, the project file); a
  // directory named absolutely is resolved once a run. A relative one
  // depends on the current directory, and is resolved every time.
  static std::unordered_map<std::string, std::string> resolvedOnce;
  const std::string dir = path.substr(0, NameStart(path));
  const bool absolute = os::IsAbsolutePath(dir);
  if (absolute) {
    auto known = resolvedOnce.find(dir);
    if (known != resolvedOnce.end()) {
      *directory = known->second;
      return true;
    }
  }
  std::string resolved;
  if (!ResolveDirectory(dir, &resolved)) return false;
  *directory = AsDirectoryPath(resolved);
  if (absolute) resolvedOnce.emplace(dir, *directory);
  return true;
}

bool IsInside(const std::string& path, const std::string& dir) {
  const std::string p = PathKey(path);
  const std::string d = PathKey(dir);
  if (d.empty() || p.compare(0, d.size(), d) != 0) return false;
  return p.size() == d.size() || os::IsDirSeparator(d.back()) || os::IsDirSeparator(p[d.size()]);
}

}  // namespace orlix
