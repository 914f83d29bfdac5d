// The modes that only look, over every project of a run: check lists what
// is out of date, explain says why, commands prints every command (and
// writes one compile_commands.json). Each returns the exit code.
#ifndef ORLIXMAKE_HOST_INSPECT_H_
#define ORLIXMAKE_HOST_INSPECT_H_

#include "host/run.h"

namespace orlix {

int ToolCheck(Run& run);
int ToolExplain(Run& run);
int ToolCommands(Run& run);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_INSPECT_H_
