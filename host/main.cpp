// orlixmake: builds an OrlixMake project file from a terminal or a CI job,
// through the OrlixMake library.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/directories.h"
#include "host/job_slots.h"
#include "host/library.h"
#include "host/modes.h"
#include "host/options.h"
#include "host/run.h"
#include "host/system_error.h"
#include "host/tool_search.h"
#include "host/workspace_file.h"
#include "platform/os.h"

namespace {

using orlix::kExitSuccess;
using orlix::kExitUsage;

int Fail(const std::string& message, int code) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return code;
}

// The files of the current directory whose names end in suffix, sorted.
std::vector<std::string> FilesEndingIn(const char* suffix) {
  std::vector<std::string> found;
  const size_t length = std::strlen(suffix);
  std::vector<orlix::os::DirectoryEntry> entries;
  orlix::os::ListDirectory(".", &entries);
  for (const orlix::os::DirectoryEntry& entry : entries) {
    const std::string& name = entry.name;
    if (name.size() > length && name.compare(name.size() - length, length, suffix) == 0)
      found.push_back(name);
  }
  std::sort(found.begin(), found.end());
  return found;
}

// What to build when -p names nothing: the one .oxw file of the current
// directory, whatever project files stand beside it, or else its one .oxp
// file.
bool FindBuildFile(std::string* path, std::string* error) {
  for (const char* suffix : {".oxw", ".oxp"}) {
    const std::vector<std::string> found = FilesEndingIn(suffix);
    if (found.size() == 1) {
      *path = found[0];
      return true;
    }
    if (found.size() > 1) {
      *error = std::string("several ") + suffix + (suffix[3] == 'w' ? " workspace" : " project") +
               " files here (" + found[0] + ", " + found[1] + (found.size() > 2 ? ", ..." : "") +
               "); name one with -p";
      return false;
    }
  }
  *error = "no .oxp project file here; name one with -p";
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

// The workspace that path names, or the workspace of the one project it
// names, with the projects the command line chose; false, with error set,
// when it has mistakes.
bool LoadWorkspace(const std::string& path, const orlix::Options& options,
                   orlix::Workspace* workspace, std::vector<size_t>* chosen, std::string* error) {
  if (!orlix::IsWorkspacePath(path)) {
    *workspace = orlix::WorkspaceOf(path);
  } else if (!orlix::LoadWorkspaceFile(path, workspace, error)) {
    return false;
  }
  if (orlix::ChooseProjects(*workspace, options.projects, chosen, error)) return true;
  *error = "orlixmake: error: " + *error;
  return false;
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
  if (!options.directory.empty() && !orlix::os::SetCurrentDir(options.directory)) {
    // The system's own reason where it has one that the path's kind does
    // not tell: Windows takes no current directory of 260 characters or more.
    const int why = orlix::LastSystemError();
    std::string reason = orlix::WhyNoDirectory(options.directory);
    if (orlix::IsLengthError(why)) reason = orlix::SystemErrorText(why);
    return Fail("orlixmake: error: cannot change to " + options.directory + ": " + reason,
                kExitUsage);
  }
  if (options.projectPath.empty() && !FindBuildFile(&options.projectPath, &error))
    return Fail("orlixmake: error: " + error, kExitUsage);
  orlix::Workspace workspace;
  std::vector<size_t> chosen;
  if (!LoadWorkspace(options.projectPath, options, &workspace, &chosen, &error))
    return Fail(error, kExitUsage);
  const orlix::SlotPlan slots =
      orlix::PlanSlots(options.jobs, std::getenv("MAKEFLAGS"),
                       static_cast<int>(std::thread::hardware_concurrency()));
  int code = orlix::kExitFailed;
  std::unique_ptr<orlix::Run> run =
      orlix::Run::Open(workspace, chosen, options, slots, &error, &code);
  if (run == nullptr) return Fail(error, code);
  const int exitCode = orlix::RunMode(*run);
  // What the run holds (the project, its records, the library and its
  // cache) is the process's to lose: freeing it took as long as a no-op's
  // decision of a large project. The mode has ended every tool, removed
  // every file of its own that goes, and kept the caches; only what is
  // written to the streams is left to go out, and a linker still answering
  // whether it lists what it read, which must not outlive the run.
  orlix::FinishLinkerQuestions();
  std::fflush(nullptr);
  std::_Exit(exitCode);
}
