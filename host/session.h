// Drives the library for one project in one mode: the mode switch and the
// two hooks, through which every step of a build passes.
#ifndef ORLIXMAKE_HOST_SESSION_H_
#define ORLIXMAKE_HOST_SESSION_H_

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/build_log.h"
#include "host/library.h"
#include "host/placeholders.h"
#include "host/project_file.h"
#include "host/scan_messages.h"
#include "host/status.h"
#include "host/steps.h"
#include "orlixmake/abi.h"

namespace orlix {

class InterruptWatcher;

enum class Mode { kBuild, kRebuild, kCompile, kCheck, kCommands, kExplain, kClean };

struct Options {
  Mode mode = Mode::kBuild;
  std::vector<std::string> files;  // kCompile: the one File; kExplain: those to explain
  bool compileDatabase = false;    // kCommands: also write compile_commands.json
  bool verbose = false;
  bool explain = false;       // -d explain: say why each File is compiled
  std::string configuration;  // empty: the project's first
  int jobs = 0;               // tools at once; 0: one per processor
  int failureLimit = 1;       // failed tools that stop a build; 0: never stop
  std::string launcher;       // overrides the Toolchain's Launcher
  bool launcherGiven = false;
};

// Exit codes, as make and ninja use them; a signal gives 128 and its number.
constexpr int kExitSuccess = 0;
constexpr int kExitFailed = 1;  // a tool failed, check found files out of date, or a failure
constexpr int kExitUsage = 2;   // bad arguments or project file
constexpr int kExitInterrupted = 130;

class Session {
 public:
  // Checks the project, loads the library and sets it up for project, whose
  // directory must be the current one. Null, with error set to what to
  // print and *exitCode to the code, on failure.
  static std::unique_ptr<Session> Open(ProjectFile& project, const Options& options,
                                       std::string* error, int* exitCode);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Does what the options ask; returns the exit code.
  int Run();

  HostString* Prepare(HostString* command, const ProjectNode* node, int32_t execute);
  void Report(const ProjectNode* node, const char* output, int32_t length, uint32_t processId,
              uint32_t exitCode);
  void Message(int32_t kind, const char* file, const char* other, int32_t number);

 private:
  // Which pass of the library the hooks serve.
  enum class Pass {
    kPlan,     // nothing runs: every command is composed, and decided
    kBuild,    // what is out of date runs
    kCompile,  // one File runs
  };
  // What the plan knows of a File or the link.
  struct Planned {
    std::string command;
    bool execute = false;
    bool stale = false;            // its output cannot be trusted (the log's say)
    std::vector<std::string> why;  // for -d explain and explain
  };
  // A step whose tool runs.
  struct Step {
    const SourceFile* file = nullptr;  // null for the link
    std::string command;
    std::string output;  // what it makes: the object, or the link's -o
    int64_t startedAt = 0;
  };

  Session(ProjectFile& project, const Options& options);
  bool Load(std::string* error, int* exitCode);
  bool SetUp(std::string* error);
  // The command that runs for file (null: the link), from the composed one.
  bool FinalCommand(const std::string& composed, const SourceFile* file, std::string* command);
  std::string ObjectOf(const SourceFile& file) const;
  // A path from the current directory (the build directory) as the tools,
  // which run in the project's, name it.
  std::string ForTools(const std::string& path) const;
  // The configuration's steps with their final commands; false, with error
  // set, for a command that cannot be made or steps that cannot be ordered.
  bool LoadSteps(std::string* error);
  // Runs the steps that must run before any decision; false when one failed
  // or the run was interrupted.
  bool RunSteps();
  // Whether a File of type, compiled, gets -MMD added to its command.
  bool AddsDependencyFile(int type) const;
  std::string Label(const SourceFile* file) const;
  // What the log says of output: that command made it as it is now, that it
  // is not there, or (with why) that it cannot be trusted.
  enum class Trust { kVouched, kMissing, kStale };
  Trust Judge(const std::string& output, const std::string& command, std::string* why) const;
  bool OpenLog(bool lock);
  bool MakeDirectories();
  // BuildAll over the whole configuration in pass; false when the library
  // refused or failed.
  bool RunBuildAll(Pass pass, bool rebuild);
  // The plan: every File's command and decision, and what the log says.
  bool Plan(bool rebuild, bool removeStale);
  // What the tool of step did: logged, or its output removed.
  void Finished(Step& step, uint32_t processId, uint32_t exitCode, const std::string& said);
  // A path of the project, as an absolute path.
  std::string InProject(const std::string& path) const;
  HostString* Answer(std::string text);

  int Build(bool rebuild);
  int Compile();
  int Check();
  int Explain();
  int Commands();
  int Clean();
  int Summarize(double seconds);

  ProjectFile& project_;
  Options options_;
  std::string config_;
  std::unique_ptr<Library> library_;
  const OrlixExtension* extension_ = nullptr;
  TextPool texts_;
  MakeInterface record_{};
  std::unordered_map<const ProjectNode*, const SourceFile*> byNode_;
  std::unique_ptr<Placeholders> placeholders_;
  std::unique_ptr<StepRunner> steps_;
  // Whether -MMD is added to a composed command, by its text.
  std::unordered_map<std::string, bool> asksForDependencies_;
  Status status_;
  BuildLog log_;
  InterruptWatcher* interrupts_ = nullptr;

  Pass pass_ = Pass::kPlan;
  std::unordered_map<const ProjectNode*, Planned> plan_;
  std::unordered_map<const ProjectNode*, Step> running_;
  std::string answerText_;
  HostString answer_{};
  bool linkNeeded_ = false;
  bool projectError_ = false;
  bool checked_ = false;  // the project was checked now, and had no fault

  int position_ = 0;
  int total_ = 0;
  int compiled_ = 0;
  int upToDate_ = 0;
  int failed_ = 0;
  bool linked_ = false;

  ScanMessages messages_;
};

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_SESSION_H_
