// Building several projects in one run, through one pool of job slots.
#ifndef ORLIXMAKE_DRIVER_BUILD_PROJECTS_H_
#define ORLIXMAKE_DRIVER_BUILD_PROJECTS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/context.h"
#include "orlixmake/abi.h"

namespace orlix {

// One project of the run. Every context shares the run's runner, options,
// abort flag, view of the files, disk, messages and jobserver; its root,
// tools, ProjectDir and hooks are the project's own.
struct ProjectBuild {
  DriverContext context;
  const char* configuration;
  int32_t rebuildAll;
  // The projects whose links this project's link waits for, by index.
  std::vector<size_t> dependencies;
  // Where the project's paths resolve, as for Decider; "" for the current
  // directory.
  std::string directory;
};

// Every project, each after the projects it depends on and in the given
// order otherwise, into *order. False for a dependency cycle (a project
// that depends on itself included). Every dependency must be an index of
// projects.
bool LinkOrder(const std::vector<ProjectBuild>& projects, std::vector<size_t>* order);

// Builds every project in one run, each as BuildAll builds one, through
// one pool of the options' jobs, as OrlixExtension.buildProjects says in
// abi.h: every File of every project decided first, then every link in
// LinkOrder; then the compiles handed on in the projects' order as slots
// free up, and each project's link once its compiles have ended and the
// links it waits for have succeeded. A project with a failed tool or a
// link held back holds back the links of the projects that depend on it;
// the failure limit and Abort stop everything. outcome receives how the
// run ended, counted across the projects. Returns 1; 0, having done
// nothing, for no projects and for a dependency cycle.
int32_t BuildProjects(const std::vector<ProjectBuild>& projects, OrlixOutcome* outcome);

}  // namespace orlix

#endif  // ORLIXMAKE_DRIVER_BUILD_PROJECTS_H_
