// orlixmake: builds an OrlixMake project file from a terminal or a CI job,
// through the OrlixMake library.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/project_file.h"
#include "host/session.h"

namespace {

const char kUsage[] =
    "usage: orlixmake [build|rebuild|compile FILE|check|commands [--compdb]]\n"
    "                 [-C DIR] [-p PROJECT] [-c CONFIG] [-v]\n"
    "\n"
    "  build          compile what is out of date, then link (the default)\n"
    "  rebuild        compile everything, then link\n"
    "  compile FILE   compile the File whose RelativePath is FILE\n"
    "  check          list the files that are out of date; exit 1 when any is\n"
    "  commands       print every command a full build would run, running none;\n"
    "                 --compdb also writes compile_commands.json beside the project\n"
    "\n"
    "  -C DIR         change to DIR first\n"
    "  -p PROJECT     the project file (default: the one .oxp file in the directory)\n"
    "  -c CONFIG      the configuration (default: the project's first)\n"
    "  -v             show every command, and every message of the include scan\n";

int Usage(const char* problem) {
  std::fprintf(stderr, "orlixmake: error: %s\n%s", problem, kUsage);
  return orlix::kExitUsage;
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

}  // namespace

int main(int argc, char** argv) {
  orlix::Options options;
  std::string directory, projectPath;
  bool modeGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](const char* what) -> const char* {
      if (i + 1 >= argc) return nullptr;
      (void)what;
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return orlix::kExitSuccess;
    } else if (arg == "-v") {
      options.verbose = true;
    } else if (arg == "--compdb") {
      options.compileDatabase = true;
    } else if (arg == "-C" || arg == "-p" || arg == "-c") {
      const char* v = value(arg.c_str());
      if (v == nullptr) return Usage((arg + " needs a value").c_str());
      (arg == "-C" ? directory : arg == "-p" ? projectPath : options.configuration) = v;
    } else if (!modeGiven &&
               (arg == "build" || arg == "rebuild" || arg == "check" || arg == "commands")) {
      options.mode = arg == "build"     ? orlix::Mode::kBuild
                     : arg == "rebuild" ? orlix::Mode::kRebuild
                     : arg == "check"   ? orlix::Mode::kCheck
                                        : orlix::Mode::kCommands;
      modeGiven = true;
    } else if (!modeGiven && arg == "compile") {
      if (i + 1 >= argc) return Usage("compile needs the File's RelativePath");
      options.mode = orlix::Mode::kCompile;
      options.compileFile = argv[++i];
      modeGiven = true;
    } else {
      return Usage(("unexpected argument '" + arg + "'").c_str());
    }
  }
  if (options.compileDatabase && options.mode != orlix::Mode::kCommands)
    return Usage("--compdb goes with commands");

  if (!directory.empty() && chdir(directory.c_str()) != 0) {
    std::fprintf(stderr, "orlixmake: error: cannot change to %s: %s\n", directory.c_str(),
                 std::strerror(errno));
    return orlix::kExitUsage;
  }
  std::string error;
  if (projectPath.empty() && !FindProjectFile(&projectPath, &error)) {
    std::fprintf(stderr, "orlixmake: error: %s\n", error.c_str());
    return orlix::kExitUsage;
  }
  orlix::ProjectFile project;
  if (!orlix::LoadProjectFile(projectPath, &project, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return orlix::kExitUsage;
  }
  // Every call resolves the project's relative paths against its directory.
  if (chdir(project.directory.c_str()) != 0) {
    std::fprintf(stderr, "orlixmake: error: cannot change to %s\n", project.directory.c_str());
    return orlix::kExitUsage;
  }
  std::unique_ptr<orlix::Session> session = orlix::Session::Open(project, options, &error);
  if (session == nullptr) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return orlix::kExitUsage;
  }
  return session->Run();
}
