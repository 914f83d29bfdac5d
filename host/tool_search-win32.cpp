#include "host/tool_search.h"
#include "platform/os.h"

namespace orlix {

const char kNullDevice[] = "NUL";

bool IsProgramFile(const std::string& path, std::string* found) {
  // The system's own search: the file, or the file with ".exe".
  const std::string program = os::FindProgram(path, "", "");
  if (program.empty()) return false;
  *found = program;
  return true;
}

}  // namespace orlix
