#include "host/directories.h"

#include <filesystem>
#include <set>

#include "host/path_names.h"
#include "platform/os.h"

namespace orlix {

bool EnterDirectory(const std::string& dir) {
  // Only this function changes the current directory for good; the
  // library's calls put it back as they found it.
  static std::string entered;
  if (dir == entered) return true;
  if (!os::SetCurrentDir(dir)) return false;
  entered = dir;
  return true;
}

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
    // The object's directory as its text says (a path would cost more than
    // the look itself, on a build with nothing to do).
    std::string dir = ObjectPathOf(configuration, f.output.c_str());
    dir.resize(NameStart(dir) - 1);
    if (!made.insert(dir).second) continue;  // one look per directory
    std::filesystem::create_directories(dir, failure);
    if (failure) {
      *error = "cannot make the directory " + dir + " for " + f.source + ": " + failure.message();
      return false;
    }
  }
  return true;
}

std::string WhyNoDirectory(const std::string& dir) {
  os::FileIdentity identity;
  switch (os::StatPath(dir, &identity)) {
    case os::FileKind::kMissing:
      return "No such file or directory";
    case os::FileKind::kDirectory:
      return "Permission denied";
    default:
      return "Not a directory";
  }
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
