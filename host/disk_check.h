// What a run needs of the disk and the environment beyond the project
// file: the tools it starts and the sources it compiles. Looked at on every
// run, unlike the checks of the project file itself, which stand while the
// file stays as it was.
#ifndef ORLIXMAKE_HOST_DISK_CHECK_H_
#define ORLIXMAKE_HOST_DISK_CHECK_H_

#include <string>
#include <vector>

#include "host/project_check.h"
#include "host/project_file.h"
#include "host/toolchain.h"

namespace orlix {

// An error, at its attribute in <Toolchain>, for each of used that was not
// found, naming where it was looked for.
std::vector<Problem> MissingTools(const ProjectFile& project, const std::vector<const Tool*>& used);

// An error, at its RelativePath, for each of files (of project.files) whose
// source is not there.
std::vector<Problem> MissingSources(const ProjectFile& project,
                                    const std::vector<const SourceFile*>& files);

// An error, at the LinkParam of configuration, when output (the link's,
// from the build directory) is a directory, which the linker cannot write, or
// a symbolic link, through which it would overwrite another file.
std::vector<Problem> UnfitLinkOutput(const ProjectFile& project, const std::string& configuration,
                                     const std::string& output);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_DISK_CHECK_H_
