// What each mode of orlixmake does, over the pieces of a session: check,
// explain and commands print a plan, clean removes what the log records,
// build, rebuild and compile run steps.
#ifndef ORLIXMAKE_HOST_MODES_H_
#define ORLIXMAKE_HOST_MODES_H_

#include "host/session.h"

namespace orlix {

// Runs the mode the session's options name, with signals turned into an
// Abort while the library works; returns the exit code.
int RunMode(Session& session);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_MODES_H_
