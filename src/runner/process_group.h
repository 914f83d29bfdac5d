// Whether a process group still holds a process that runs. The kernel
// keeps a group while any member exists, a zombie among them (one that has
// ended and waits for its parent to reap it), so that asking for the group
// itself answers yes long after everything in it has ended: the tool that
// leads it, ended and not yet reaped, keeps it. POSIX only: on Windows a
// job ends with everything in it.
#ifndef ORLIXMAKE_RUNNER_PROCESS_GROUP_H_
#define ORLIXMAKE_RUNNER_PROCESS_GROUP_H_

#include <sys/types.h>

#include <cstddef>

namespace orlix {

// Keeps, of groups[0, count), those in which a process runs: one that has
// not ended (zombies do not count), moved to the front; how many they are.
// Looks at every process once, however many groups. Async-signal-safe,
// allocating nothing, so that the child of a fork of a process with
// threads (the watchdog) may ask. Where the system tells no process's
// state (no /proc), keeps every group that exists at all.
size_t KeepRunningGroups(pid_t* groups, size_t count);

// Whether a process of group runs, as KeepRunningGroups tells it.
inline bool GroupRuns(pid_t group) { return KeepRunningGroups(&group, 1) == 1; }

}  // namespace orlix

#endif  // ORLIXMAKE_RUNNER_PROCESS_GROUP_H_
