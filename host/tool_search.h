// Finding the project's tools.
#ifndef ORLIXMAKE_HOST_TOOL_SEARCH_H_
#define ORLIXMAKE_HOST_TOOL_SEARCH_H_

#include <string>

namespace orlix {

// A name with a "/" is a path and is returned as it is. Any other name is
// looked for on PATH: the first executable file of that name, or the name
// itself when there is none (its run then fails with the shell's message).
std::string FindTool(const std::string& name);

// Whether the gcc-like linker driver at program passes
// --dependency-file=FILE on to a linker that takes it (GNU ld 2.35 and
// later, lld): asked by running it once, its output thrown away.
bool LinkerWritesDependencyFile(const std::string& program);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_TOOL_SEARCH_H_
