// What the command line asks of orlixmake, and the exit codes it answers
// with.
#ifndef ORLIXMAKE_HOST_OPTIONS_H_
#define ORLIXMAKE_HOST_OPTIONS_H_

#include <string>
#include <utility>
#include <vector>

namespace orlix {

enum class Mode { kBuild, kRebuild, kCompile, kCheck, kCommands, kExplain, kClean };

struct Options {
  Mode mode = Mode::kBuild;
  std::vector<std::string> files;  // kCompile: the one File; kExplain: those to explain
  bool compileDatabase = false;    // kCommands: also write compile_commands.json
  bool verbose = false;
  bool explain = false;     // -d explain: say why each File is compiled
  std::string directory;    // -C: changed to first; empty: stay
  std::string projectPath;  // -p, a project or a workspace; empty: the one .oxw or .oxp file there
  // The projects of a workspace to work on, each with those it depends on;
  // empty: every project.
  std::vector<std::string> projects;
  std::string configuration;  // empty: the project's first
  std::string buildDir;       // -B; empty: the project's BuildDir, or its own directory
  // NAME=VALUE: the variable's value for this run, in the order given.
  std::vector<std::pair<std::string, std::string>> variables;
  int jobs = 0;          // tools at once; 0: one per processor
  int failureLimit = 1;  // failed tools that stop a build; 0: never stop
  std::string launcher;  // overrides the Toolchain's Launcher
  bool launcherGiven = false;
};

// Exit codes, as make and ninja use them; a signal gives 128 and its number.
constexpr int kExitSuccess = 0;
constexpr int kExitFailed = 1;  // a tool failed, check found files out of date, or a failure
constexpr int kExitUsage = 2;   // bad arguments or project file

// What the arguments ask for before anything is read.
enum class Request {
  kRun,      // options say what to do
  kHelp,     // --help: print Usage() and succeed
  kVersion,  // --version
  kBad,      // a mistake; error says which
};

// Reads the arguments after the program's name. Never fails for anything
// but the arguments themselves: nothing is looked at on disk.
Request ParseArguments(const std::vector<std::string>& arguments, Options* options,
                       std::string* error);

// The usage text, ending with the exit codes.
const char* Usage();

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_OPTIONS_H_
