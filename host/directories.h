// The directories a build writes into.
#ifndef ORLIXMAKE_HOST_DIRECTORIES_H_
#define ORLIXMAKE_HOST_DIRECTORIES_H_

#include <string>

#include "host/project_file.h"

namespace orlix {

// Makes the configuration's directory and the directory of every object
// that is built in it; false, with error saying which and why, when one
// cannot be made.
bool MakeObjectDirectories(const ProjectFile& project, const std::string& configuration,
                           std::string* error);

// Makes dir the current directory; nothing is done when the last call
// entered it already, as the sessions of a workspace each enter theirs
// before every piece of their work. False when it cannot be entered.
bool EnterDirectory(const std::string& dir);

// Why dir cannot be entered, in the words of a POSIX system, the same on
// every system: "No such file or directory", "Not a directory", "Permission
// denied".
std::string WhyNoDirectory(const std::string& dir);

// Removes the directory of path and those above it, up to but not
// including configuration's directory, while they are empty: those that
// MakeObjectDirectories made. Paths outside it are left alone.
void RemoveEmptyDirectories(const std::string& path, const std::string& configuration);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_DIRECTORIES_H_
