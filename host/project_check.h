// The mistakes of a project file that would make a build do something other
// than what the file seems to say, found before anything runs.
#ifndef ORLIXMAKE_HOST_PROJECT_CHECK_H_
#define ORLIXMAKE_HOST_PROJECT_CHECK_H_

#include <string>
#include <vector>

#include "host/problem.h"
#include "host/project_file.h"

namespace orlix {

// Checks project for a build of configuration (one of its own): names of
// elements and attributes that nothing reads (with the nearest known name),
// Files without a source, an object or a known type, unknown placeholders,
// objects that lie outside the project or name what the build must not
// write over (CheckOutputs), parameter elements without the configuration,
// commands that write another object than the one the build looks for, and
// the link's mistakes (CheckLink). Names in
// <Toolchain> and in elements the library does not read are warnings, so
// that a host's own additions stand.
std::vector<Problem> CheckProject(const ProjectFile& project, const std::string& configuration);

// "where: error: message" or "where: warning: message".
std::string Describe(const Problem& problem);

// The known name nearest to name (letter case aside), when it is near
// enough to be a misspelling; "" otherwise.
std::string Nearest(const std::string& name, const std::vector<std::string>& known);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_PROJECT_CHECK_H_
