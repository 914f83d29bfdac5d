// What each mode of orlixmake does over the sessions of a run: check,
// explain and commands print the plans (inspect.h), clean removes what the
// logs record, build, rebuild and compile run steps.
#ifndef ORLIXMAKE_HOST_MODES_H_
#define ORLIXMAKE_HOST_MODES_H_

#include "host/run.h"

namespace orlix {

// Runs the mode the run's options name over its projects, with signals
// turned into an Abort while the library works; returns the exit code.
int RunMode(Run& run);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_MODES_H_
