#include "host/directories.h"

#include <filesystem>
#include <set>

namespace orlix {

bool MakeObjectDirectories(const ProjectFile& project, const std::string& configuration,
                           std::string* error) {
  std::error_code failure;
  std::filesystem::create_directories(configuration, failure);
  if (failure) {
    *error = "cannot make the directory " + configuration + ": " + failure.message();
    return false;
  }
  std::set<std::string> made{configuration};
  for (const SourceFile& f : project.files) {
    if (!IsBuiltType(f.type)) continue;
    const std::string dir =
        std::filesystem::path(ObjectPathOf(configuration, f.output.c_str())).parent_path().string();
    if (!made.insert(dir).second) continue;  // one look per directory
    std::filesystem::create_directories(dir, failure);
    if (failure) {
      *error = "cannot make the directory " + dir + " for " + f.source + ": " + failure.message();
      return false;
    }
  }
  return true;
}

void RemoveEmptyDirectories(const std::string& path, const std::string& configuration) {
  // Both absolute, so that an absolute path (a step's output) is compared
  // with the directory, not taken to lie inside it.
  std::error_code failure;
  const std::filesystem::path top =
      std::filesystem::absolute(configuration, failure).lexically_normal();
  std::filesystem::path dir =
      std::filesystem::absolute(path, failure).lexically_normal().parent_path();
  if (failure) return;
  // Only below the configuration's directory, and only while empty:
  // remove() of a directory takes nothing but an empty one.
  while (!dir.empty() && dir != top &&
         dir.lexically_relative(top).native().compare(0, 2, "..") != 0 &&
         std::filesystem::remove(dir, failure))
    dir = dir.parent_path();
}

}  // namespace orlix
