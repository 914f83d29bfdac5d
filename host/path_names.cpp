#include "host/path_names.h"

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
  std::string resolved;
  if (!ResolveDirectory(path.substr(0, NameStart(path)), &resolved)) return false;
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
