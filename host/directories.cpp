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

}  // namespace orlix
