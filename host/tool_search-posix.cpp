/*
 * Tells a program from other files by its mode and permissions.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "host/tool_search.h"

namespace orlix {

const char kNullDevice[] = "/dev/null";

bool IsProgramFile(const std::string& path, std::string* found) {
  struct stat st;
  *found = path;
  // Directories can pass X_OK too, hence S_ISREG.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace orlix
