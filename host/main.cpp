// orlixmake: builds an OrlixMake project file from a terminal or a CI job,
// through the OrlixMake library.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/library.h"
#include "host/modes.h"
#include "host/options.h"
#include "host/project_check.h"
#include "host/project_file.h"
#include "host/session.h"

namespace {

using orlix::kExitSuccess;
using orlix::kExitUsage;

int Fail(const std::string& message, int code) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return code;
}

// The one .oxp file of the current directory.
bool FindProjectFile(std::string* path, std::string* error) {
  std::vector<std::string> found;
  if (DIR* dir = opendir(".")) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".oxp") == 0) found.push_back(name);
    }
    closedir(dir);
  }
  std::sort(found.begin(), found.end());
  if (found.size() == 1) {
    *path = found[0];
    return true;
  }
  *error = found.empty() ? "no .oxp project file here; name one with -p"
                         : "several .oxp project files here (" + found[0] + ", " + found[1] +
                               (found.size() > 2 ? ", ..." : "") + "); name one with -p";
  return false;
}

int PrintVersion() {
  std::string library = "not found";
  std::string error;
  if (std::unique_ptr<orlix::Library> loaded = orlix::Library::Load(&error)) {
    MakeInterface record = {};
    const OrlixExtension* extension = loaded->Enter(&record);
    if (ORLIXMAKE_OFFERS(extension, libraryVersion)) {
      library =
          std::string(extension->libraryVersion) + ", ABI " + std::to_string(extension->version);
    } else {
      library = "without the extension record of ABI 2";
    }
  }
  std::printf("orlixmake %s (library %s)\n", ORLIXMAKE_VERSION, library.c_str());
  return kExitSuccess;
}

// The names of compile and explain, given relative to where orlixmake was
// started, as the project's, as RelativePath is.
void NameFilesInProject(const std::string& projectDir, std::vector<std::string>* files) {
  char here[4096];
  std::string cwd = getcwd(here, sizeof here) ? std::string(here) + "/" : "";
  for (std::string& file : *files) {
    if (!file.empty() && file[0] != '/') file = cwd + file;
    if (file.compare(0, projectDir.size(), projectDir) == 0) file = file.substr(projectDir.size());
  }
}

// What the command line gives the project file: the variables' values, and
// the build directory, from where orlixmake was started.
orlix::RunSettings SettingsOf(const orlix::Options& options) {
  orlix::RunSettings run;
  run.overrides = options.variables;
  run.buildDir = options.buildDir;
  if (!run.buildDir.empty() && run.buildDir[0] != '/') {
    char here[4096];
    if (getcwd(here, sizeof here) != nullptr) run.buildDir = std::string(here) + "/" + run.buildDir;
  }
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  orlix::Options options;
  std::string error;
  switch (
      orlix::ParseArguments(std::vector<std::string>(argv + 1, argv + argc), &options, &error)) {
    case orlix::Request::kHelp:
      std::fputs(orlix::Usage(), stdout);
      return kExitSuccess;
    case orlix::Request::kVersion:
      return PrintVersion();
    case orlix::Request::kBad:
      std::fprintf(stderr, "orlixmake: error: %s\n%s", error.c_str(), orlix::Usage());
      return kExitUsage;
    case orlix::Request::kRun:
      break;
  }
  if (!options.directory.empty() && chdir(options.directory.c_str()) != 0)
    return Fail(
        "orlixmake: error: cannot change to " + options.directory + ": " + std::strerror(errno),
        kExitUsage);
  if (options.projectPath.empty() && !FindProjectFile(&options.projectPath, &error))
    return Fail("orlixmake: error: " + error, kExitUsage);
  orlix::ProjectFile project;
  if (!orlix::LoadProjectFile(options.projectPath, &project, &error, SettingsOf(options)))
    return Fail(error, kExitUsage);
  for (const orlix::Problem& warning : project.warnings)
    std::fprintf(stderr, "%s\n", orlix::Describe(warning).c_str());
  if (options.verbose) {
    for (const std::string& name : project.settings.unsetEnvironment)
      std::fprintf(stderr, "orlixmake: $(env:%s) is not set, so it is empty\n", name.c_str());
  }
  NameFilesInProject(project.directory, &options.files);
  // Every call resolves the project's relative paths against its build
  // directory, where the configurations' directories are.
  if (!orlix::EnterBuildDirectory(&project, &error))
    return Fail("orlixmake: error: " + error, kExitUsage);
  int code = orlix::kExitFailed;
  std::unique_ptr<orlix::Session> session = orlix::Session::Open(project, options, &error, &code);
  if (session == nullptr) return Fail(error, code);
  return orlix::RunMode(*session);
}
