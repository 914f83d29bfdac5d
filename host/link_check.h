// The mistakes of a configuration's link that a project file shows before
// anything runs: no LinkParam, placeholders that have no value in it, and
// outputs that are not named, named twice, or would overwrite a source or
// an object.
#ifndef ORLIXMAKE_HOST_LINK_CHECK_H_
#define ORLIXMAKE_HOST_LINK_CHECK_H_

#include <string>
#include <vector>

#include "host/project_check.h"
#include "host/project_file.h"

namespace orlix {

// The problems of the link of configuration (one of project's own), each
// at the attribute or element it stands in: errors where nothing sensible
// can run, a warning for a gcc-like linker that writes a.out.
std::vector<Problem> CheckLink(const ProjectFile& project, const std::string& configuration);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_LINK_CHECK_H_
