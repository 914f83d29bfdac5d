// The projects of a buildProjects call, as the driver takes them.
#ifndef ORLIXMAKE_PLUGIN_PROJECT_BUILDS_H_
#define ORLIXMAKE_PLUGIN_PROJECT_BUILDS_H_

#include <cstdint>
#include <vector>

#include "depend/snapshot.h"
#include "driver/build_projects.h"
#include "orlixmake/abi.h"
#include "plugin/app.h"

namespace orlix {

// Each of the count builds as a project of one run over snapshot, with its
// record's settings and hooks, into *projects (which hold pointers into
// app and builds). False, for the call to do nothing, for a null record or
// configurationName, a record that no Setup made current, one project
// listed twice (the same record, configuration and directory), a negative
// dependencyCount, null dependencies with a positive count, and an index
// out of range. Throws std::bad_alloc when memory runs out.
bool ProjectBuildsOf(COrlixMakeApp& app, const OrlixProjectBuild* builds, int32_t count,
                     Snapshot* snapshot, std::vector<ProjectBuild>* projects);

}  // namespace orlix

#endif  // ORLIXMAKE_PLUGIN_PROJECT_BUILDS_H_
