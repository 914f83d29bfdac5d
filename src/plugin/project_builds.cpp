#include "plugin/project_builds.h"

#include <cstring>
#include <string>

#include "platform/os.h"

namespace orlix {

namespace {

// The indices build's link waits for; false for one out of range.
bool DependenciesOf(const OrlixProjectBuild& build, int32_t count, std::vector<size_t>* indices) {
  if (build.dependencyCount < 0 || (build.dependencyCount > 0 && build.dependencies == nullptr))
    return false;
  for (int32_t i = 0; i < build.dependencyCount; ++i) {
    const int32_t index = build.dependencies[i];
    if (index < 0 || index >= count) return false;
    indices->push_back(static_cast<size_t>(index));
  }
  return true;
}

// Whether two builds' directories are one, as the system tells directories
// apart: "lib", "./lib/", an absolute spelling, a link to it and null (the
// current directory) may all name one. Where either cannot be looked at,
// their names decide.
bool SameDirectory(const char* a, const char* b) {
  const std::string aName = a != nullptr && *a != '\0' ? a : ".";
  const std::string bName = b != nullptr && *b != '\0' ? b : ".";
  if (aName == bName) return true;
  os::FileIdentity aIdentity, bIdentity;
  if (os::StatPath(aName, &aIdentity) != os::FileKind::kDirectory ||
      os::StatPath(bName, &bIdentity) != os::FileKind::kDirectory)
    return false;
  return aIdentity.device == bIdentity.device && aIdentity.inode == bIdentity.inode;
}

// Whether two builds are one project built twice: the same record, in the
// same configuration and directory, whose tools would write the same
// objects at once.
bool SameProject(const OrlixProjectBuild& a, const OrlixProjectBuild& b) {
  return a.record == b.record && std::strcmp(a.configurationName, b.configurationName) == 0 &&
         SameDirectory(a.directory, b.directory);
}

}  // namespace

bool ProjectBuildsOf(COrlixMakeApp& app, const OrlixProjectBuild* builds, int32_t count,
                     Snapshot* snapshot, std::vector<ProjectBuild>* projects) {
  projects->clear();
  projects->reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const OrlixProjectBuild& build = builds[i];
    if (build.record == nullptr || build.configurationName == nullptr) return false;
    for (int32_t before = 0; before < i; ++before) {
      if (SameProject(builds[before], build)) return false;
    }
    auto settings = app.recordSettings.find(build.record);
    if (settings == app.recordSettings.end()) return false;
    std::vector<size_t> dependencies;
    if (!DependenciesOf(build, count, &dependencies)) return false;
    projects->push_back(ProjectBuild{DriverContextOf(app, build.record, settings->second, snapshot),
                                     build.configurationName, build.rebuildAll,
                                     std::move(dependencies),
                                     build.directory != nullptr ? build.directory : ""});
  }
  return true;
}

}  // namespace orlix
