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

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_DIRECTORIES_H_
