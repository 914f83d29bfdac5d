// Compiling one File element, whether or not it is out of date.
#ifndef ORLIXMAKE_DRIVER_COMPILE_FILE_H_
#define ORLIXMAKE_DRIVER_COMPILE_FILE_H_

#include <cstdint>

#include "driver/context.h"
#include "orlixmake/abi.h"

namespace orlix {

// From inside the configuration's directory (ProjectDir up to its last
// separator, then the configuration's name; a directory that cannot be
// entered is passed over), hands the File's command to the tool step with
// execute 1. Returns 1 when handled, also for a node not named exactly
// "File"; 0 for a File whose FileType is neither 1 nor 3. The current
// directory is the caller's again on every return. outcome receives what
// ran. Like BuildAll, it clears the abort flag first, so that an Abort while
// the host prepares the command ends the tool as soon as it starts.
int32_t CompileFile(const DriverContext& context, const char* configuration,
                    const ProjectNode* fileNode, OrlixOutcome* outcome);

}  // namespace orlix

#endif  // ORLIXMAKE_DRIVER_COMPILE_FILE_H_
