// The OrlixMake library as orlixmake drives it: loaded, entered with a
// record of its own, set up for one project, and its hooks handed to the
// StepHooks of the call under way.
#ifndef ORLIXMAKE_HOST_ENGINE_H_
#define ORLIXMAKE_HOST_ENGINE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "host/document.h"
#include "host/library.h"
#include "host/project_file.h"
#include "host/scan_messages.h"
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
  // Loads the library and sets it up for project, whose directory is the
  // current one: jobs tools at once, stopping after failureLimit failed ones
  // (0: never), empty answers skipped, messages into messages (which must
  // outlive the engine). dependencyFileTypes: the FileTypes (bit 1 << type)
  // whose final commands make the compiler write a dependency file. Null,
  // with error set, on failure.
  static std::unique_ptr<Engine> Open(const ProjectFile& project, int jobs, int failureLimit,
                                      int32_t dependencyFileTypes, ScanMessages* messages,
                                      std::string* error);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // BuildAll, every step judged by judge before hooks prepare the first;
  // CompileFile, its step through hooks. False when the library could not
  // carry them out.
  bool BuildAll(const std::string& configuration, bool rebuild, StepJudge* judge, StepHooks* hooks);
  bool CompileFile(const std::string& configuration, const ProjectNode* node, StepHooks* hooks);
  // Abort; from any thread.
  void Abort();
  // How the last BuildAll or CompileFile ended.
  OrlixOutcome LastOutcome() const;

  const OrlixExtension* extension() const { return extension_; }

  // The hooks' way in; not for other callers.
  HostString* Prepare(HostString* command, const ProjectNode* node, int32_t execute);
  void Report(const ProjectNode* node, const char* output, int32_t length, uint32_t processId,
              uint32_t exitCode);
  int32_t Judge(const ProjectNode* node, const OrlixStepFacts* facts);
  void Message(int32_t kind, const char* file, const char* other, int32_t number);

 private:
  Engine(ScanMessages* messages) : messages_(messages) {}
  bool Enter(const ProjectFile& project, std::string* error);
  // Hands the library the hooks, judge among them or not.
  void SetHooks(bool judge);

  std::unique_ptr<Library> library_;
  const OrlixExtension* extension_ = nullptr;
  TextPool texts_;
  MakeInterface record_{};
  ScanMessages* messages_;
  StepHooks* hooks_ = nullptr;
  StepJudge* judge_ = nullptr;
  int32_t dependencyFileTypes_ = 0;
  std::string answerText_;
  HostString answer_{};
};

// The settings for project, texts kept in texts: its tools found on PATH
// and quoted for the shell, ToolDir the compiler's directory (the project's
// when it is not found), ExtraDir the project's directory. InterfaceName is
// left empty.
MakeSettings SettingsFor(const ProjectFile& project, TextPool* texts);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_ENGINE_H_
