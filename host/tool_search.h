// Finding the project's tools.
#ifndef ORLIXMAKE_HOST_TOOL_SEARCH_H_
#define ORLIXMAKE_HOST_TOOL_SEARCH_H_

#include <string>

namespace orlix {

// A name with a "/" is a path and is returned as it is. Any other name is
// looked for on PATH: the first executable file of that name, or the name
// itself when there is none (its run then fails with the shell's message).
std::string FindTool(const std::string& name);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_TOOL_SEARCH_H_
