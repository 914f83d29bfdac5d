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
// objects that two Files share, that name a source or lie outside the
// project, parameter elements without the configuration, and commands that
// write another object than the one the build looks for. Names in
// <Toolchain> and in elements the library does not read are warnings, so
// that a host's own additions stand.
std::vector<Problem> CheckProject(const ProjectFile& project, const std::string& configuration);

// Whether the project file at path was found without a single problem for
// configuration, by this version of orlixmake, and is still as it was then,
// as is digest (what the file's settings made of this run: the variables'
// values, the sources its patterns found); a note of it is kept in the
// configuration's directory (RememberChecked).
bool CheckedBefore(const std::string& path, const std::string& configuration,
                   const std::string& digest);
// The note's file in the configuration's directory.
std::string CheckedNotePath(const std::string& configuration);
void RememberChecked(const std::string& path, const std::string& configuration,
                     const std::string& digest);

// "where: error: message" or "where: warning: message".
std::string Describe(const Problem& problem);

// The known name nearest to name (letter case aside), when it is near
// enough to be a misspelling; "" otherwise.
std::string Nearest(const std::string& name, const std::vector<std::string>& known);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_PROJECT_CHECK_H_
