// orlixmake: builds an OrlixMake project file from a terminal or a CI job,
// through the OrlixMake library.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/library.h"
#include "host/project_check.h"
#include "host/project_file.h"
#include "host/session.h"
#include "host/variables.h"

namespace {

const char kUsage[] =
    "usage: orlixmake [build|rebuild|compile FILE|check|commands [--compdb]|explain [FILE...]|\n"
    "                  clean] [-C DIR] [-p PROJECT] [-c CONFIG] [-j N] [-k N] [-d explain]\n"
    "                 [-B DIR] [--launcher CMD] [-v] [--version] [NAME=VALUE...]\n"
    "\n"
    "  build          compile what is out of date, then link if anything changed (the default)\n"
    "  rebuild        compile everything, then link\n"
    "  compile FILE   compile the File whose RelativePath is FILE\n"
    "  check          list the files that are out of date; exit 1 when any is\n"
    "  commands       print every command a full build would run, running none;\n"
    "                 --compdb also writes compile_commands.json beside the project\n"
    "  explain        say why each File (or each FILE) would be compiled\n"
    "  clean          remove what the configuration's builds made, as their log records\n"
    "\n"
    "  -C DIR         change to DIR first\n"
    "  -p PROJECT     the project file (default: the one .oxp file in the directory)\n"
    "  -c CONFIG      the configuration (default: the project's first)\n"
    "  -B DIR         build in DIR: every configuration's directory and orlixmake's own\n"
    "                 files go there, the sources stay where they are\n"
    "  -j N           run N tools at once (default: one per processor)\n"
    "  -k N           stop after N tools failed; 0 never stops (default: 1)\n"
    "  -d explain     say why each File is compiled while building\n"
    "  --launcher CMD put CMD in front of every C and C++ compile (ccache, distcc)\n"
    "  -v             show every command, and every note of the include scan\n"
    "  --version      print the versions of orlixmake and of its library\n"
    "  NAME=VALUE     the variable NAME has VALUE in this run, as make takes it\n"
    "\n"
    "exit codes: 0 done; 1 a tool failed, check found files out of date, or orlixmake\n"
    "itself failed (it says why); 2 a bad argument or project file; 128 + N ended by\n"
    "signal N (130: Ctrl-C)\n";

int Usage(const std::string& problem) {
  std::fprintf(stderr, "orlixmake: error: %s\n%s", problem.c_str(), kUsage);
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

bool ParseCount(const char* text, int* count) {
  char* end = nullptr;
  errno = 0;
  long n = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || n < 0 || n > 1000000) return false;
  *count = static_cast<int>(n);
  return true;
}

// The mode that word names; false when it names none.
bool ModeNamed(const std::string& word, orlix::Mode* mode) {
  using orlix::Mode;
  static const struct {
    const char* word;
    Mode mode;
  } kModes[] = {{"build", Mode::kBuild},       {"rebuild", Mode::kRebuild}, {"check", Mode::kCheck},
                {"commands", Mode::kCommands}, {"explain", Mode::kExplain}, {"clean", Mode::kClean},
                {"compile", Mode::kCompile}};
  for (const auto& m : kModes) {
    if (word == m.word) {
      *mode = m.mode;
      return true;
    }
  }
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
  return orlix::kExitSuccess;
}

}  // namespace

int main(int argc, char** argv) {
  orlix::Options options;
  orlix::RunSettings run;
  std::string directory, projectPath, variable, value;
  bool modeGiven = false;
  using orlix::Mode;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return orlix::kExitSuccess;
    } else if (arg == "--version") {
      return PrintVersion();
    } else if (arg == "-v") {
      options.verbose = true;
    } else if (arg == "--compdb") {
      options.compileDatabase = true;
    } else if (arg == "-C" || arg == "-p" || arg == "-c" || arg == "-B" || arg == "--launcher") {
      if (!hasValue) return Usage(arg + " needs a value");
      std::string value = argv[++i];
      if (arg == "-C") directory = value;
      if (arg == "-B") run.buildDir = value;
      if (arg == "-p") projectPath = value;
      if (arg == "-c") options.configuration = value;
      if (arg == "--launcher") {
        options.launcher = value;
        options.launcherGiven = true;
      }
    } else if (arg.compare(0, 2, "-j") == 0 || arg.compare(0, 2, "-k") == 0) {
      // -j N, or -jN as make and ninja take it
      const std::string option = arg.substr(0, 2);
      const char* value = arg.size() > 2 ? argv[i] + 2 : (hasValue ? argv[++i] : "");
      int count = 0;
      if (!ParseCount(value, &count)) return Usage(option + " needs a number");
      if (option == "-j" && count == 0) return Usage("-j needs at least 1");
      (option == "-j" ? options.jobs : options.failureLimit) = count;
    } else if (arg == "-d") {
      if (!hasValue || std::strcmp(argv[i + 1], "explain") != 0) return Usage("-d takes explain");
      options.explain = true;
      ++i;
    } else if (!modeGiven && ModeNamed(arg, &options.mode)) {
      modeGiven = true;
      if (options.mode == Mode::kCompile) {
        if (!hasValue) return Usage("compile needs the File's RelativePath");
        options.files.push_back(argv[++i]);
      }
    } else if (arg[0] != '-' && orlix::ParseAssignment(arg, &variable, &value)) {
      run.overrides.emplace_back(variable, value);
    } else if (modeGiven && options.mode == Mode::kExplain && arg[0] != '-') {
      options.files.push_back(arg);
    } else {
      return Usage("unexpected argument '" + arg + "'");
    }
  }
  if (options.compileDatabase && options.mode != Mode::kCommands)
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
  // The names of compile and explain and the build directory are given from
  // here; the project's names from its directory.
  char here[4096];
  std::string cwd = getcwd(here, sizeof here) ? std::string(here) + "/" : "";
  if (!run.buildDir.empty() && run.buildDir[0] != '/') run.buildDir = cwd + run.buildDir;
  orlix::ProjectFile project;
  if (!orlix::LoadProjectFile(projectPath, &project, &error, run)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return orlix::kExitUsage;
  }
  for (const orlix::Problem& warning : project.warnings)
    std::fprintf(stderr, "%s\n", orlix::Describe(warning).c_str());
  if (options.verbose) {
    for (const std::string& name : project.settings.unsetEnvironment)
      std::fprintf(stderr, "orlixmake: $(env:%s) is not set, so it is empty\n", name.c_str());
  }
  for (std::string& file : options.files) {
    if (!file.empty() && file[0] != '/') file = cwd + file;
    if (file.compare(0, project.directory.size(), project.directory) == 0)
      file = file.substr(project.directory.size());
  }
  // Every call resolves the project's relative paths against its
  // directory, or its build directory, where their configurations' are.
  if (!orlix::EnterBuildDirectory(&project, &error)) {
    std::fprintf(stderr, "orlixmake: error: %s\n", error.c_str());
    return orlix::kExitUsage;
  }
  int code = orlix::kExitFailed;
  std::unique_ptr<orlix::Session> session = orlix::Session::Open(project, options, &error, &code);
  if (session == nullptr) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return code;
  }
  return session->Run();
}
