// The OrlixMake library as orlixmake drives it: loaded once, entered with a
// record for each project and set up for it, and the hooks of each record
// handed to the StepHooks of that project in the call under way.
#ifndef ORLIXMAKE_HOST_ENGINE_H_
#define ORLIXMAKE_HOST_ENGINE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/document.h"
#include "host/library.h"
#include "host/project_file.h"
#include "host/scan_messages.h"
#include "host/toolchain.h"
#include "orlixmake/abi.h"

namespace orlix {

// What a call of the library asks of orlixmake, step by step, on the
// calling thread.
class StepHooks {
 public:
  virtual ~StepHooks() = default;
  // PrepareCommand: the command to run for node, from the composed one;
  // "" runs nothing. execute is the library's answer.
  virtual std::string Prepare(const std::string& composed, const ProjectNode* node,
                              bool execute) = 0;
  // ReportOutput: node's tool ended; processId 0 when it did not start.
  virtual void Report(const ProjectNode* node, const std::string& output, uint32_t processId,
                      uint32_t exitCode) = 0;
};

// What orlixmake says of each step once the library has decided it, every
// File and then the link, before the first step is prepared.
class StepJudge {
 public:
  virtual ~StepJudge() = default;
  // Whether node's step must run whatever the library answered.
  virtual bool Judge(const ProjectNode* node, const OrlixStepFacts& facts) = 0;
};

class Engine {
 public:
  // A record of the library set up for one project.
  struct Project;

  // One project of a build.
  struct Call {
    Project* project;
    std::string configuration;
    bool rebuild = false;
    std::vector<size_t> dependsOn;  // the calls whose link this one's waits for
    std::string directory;          // what the project's relative paths start from
    StepJudge* judge = nullptr;     // judges every step before the first is prepared
    StepHooks* hooks = nullptr;
  };

  // Loads the library: jobs tools at once, stopping after failureLimit
  // failed ones (0: never), empty answers skipped, messages into messages
  // (which must outlive the engine). Null, with error set, on failure.
  static std::unique_ptr<Engine> Open(int jobs, int failureLimit, ScanMessages* messages,
                                      std::string* error);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // A record set up for project, whose directory is the current one, and
  // its tools; dependencyFileTypes: the FileTypes (bit 1 << type) whose
  // final commands make the compiler write a dependency file. Null, with
  // error set, when the library refuses it; the engine owns it.
  Project* Add(const ProjectFile& project, const Tools& tools, int32_t dependencyFileTypes,
               std::string* error);

  // Builds each call's project in one run, through one pool of job slots:
  // every step of every project judged first, a link after the links of
  // the calls it depends on, held back when one of them failed; the
  // failure limit counting over every project. One call is a BuildAll.
  // Several are decided from namedFrom, the current directory meanwhile:
  // the library names their objects, and what it records of them, from
  // there, so that every run of some projects of a workspace names them
  // alike. False when the library could not carry them out.
  bool Build(const std::vector<Call>& calls, const std::string& namedFrom);
  // CompileFile of node in project, its step through hooks.
  bool CompileFile(Project* project, const std::string& configuration, const ProjectNode* node,
                   StepHooks* hooks);
  // Takes every tool's slot beyond the first from the jobserver that auth
  // names, as MAKEFLAGS says it ("R,W", "fifo:PATH"); false when the
  // library cannot.
  bool TakeSlotsFrom(const std::string& auth);
  // Runs up to jobs tools at once from now on.
  void SetJobs(int jobs);
  // Abort; from any thread.
  void Abort();
  // How the last Build or CompileFile ended, over every project.
  OrlixOutcome LastOutcome() const { return outcome_; }

  const OrlixExtension* extension() const { return extension_; }

 private:
  explicit Engine(ScanMessages* messages);
  // Makes project's record the one the library's plain entries serve.
  bool MakeCurrent(Project* project);
  // BuildAll of call's project, in its directory.
  bool BuildOne(const Call& call);
  static void ORLIXMAKE_CALL MessageHook(void* engine, int32_t kind, const char* file,
                                         const char* other, int32_t number);

  std::unique_ptr<Library> library_;
  const OrlixExtension* extension_ = nullptr;
  int jobs_ = 1;
  int failureLimit_ = 1;
  TextPool texts_;
  std::vector<std::unique_ptr<Project>> projects_;
  Project* current_ = nullptr;
  ScanMessages* messages_;
  OrlixOutcome outcome_{};
};

// The settings for project and its tools, texts kept in texts: each tool's
// path quoted for the shell with its arguments after it, ToolDir the tools',
// ExtraDir the project's directory. InterfaceName is left empty.
MakeSettings SettingsFor(const ProjectFile& project, const Tools& tools, TextPool* texts);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_ENGINE_H_
