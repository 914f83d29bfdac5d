#include "host/engine.h"

#include "host/placeholders.h"

namespace orlix {

namespace {

// The hooks' context is the engine that set them.
HostString* ORLIXMAKE_CALL PrepareHook(void* engine, HostString* command, const char*,
                                       const ProjectNode* node, int32_t execute) {
  return static_cast<Engine*>(engine)->Prepare(command, node, execute);
}

void ORLIXMAKE_CALL ReportHook(void* engine, const ProjectNode* node, const char* output,
                               int32_t length, uint32_t processId, uint32_t exitCode) {
  static_cast<Engine*>(engine)->Report(node, output, length, processId, exitCode);
}

int32_t ORLIXMAKE_CALL JudgeHook(void* engine, const ProjectNode* node,
                                 const OrlixStepFacts* facts) {
  return static_cast<Engine*>(engine)->Judge(node, facts);
}

void ORLIXMAKE_CALL MessageHook(void* engine, int32_t kind, const char* file, const char* other,
                                int32_t number) {
  static_cast<Engine*>(engine)->Message(kind, file, other, number);
}

}  // namespace

MakeSettings SettingsFor(const ProjectFile& project, const Tools& tools, TextPool* texts) {
  MakeSettings settings = {};
  settings.compilerPath = texts->Add(tools.compiler.Prefix());
  settings.altCompilerPath = texts->Add(tools.altCompiler.Prefix());
  settings.assemblerPath = texts->Add(tools.assembler.Prefix());
  settings.linkerPath = texts->Add(tools.linker.Prefix());
  settings.projectDir = texts->Add(project.directory);
  settings.extraDir = texts->Add(project.directory);
  settings.toolDir = texts->Add(tools.toolDir);
  settings.projectRoot = project.document.root();
  return settings;
}

std::unique_ptr<Engine> Engine::Open(const ProjectFile& project, const Tools& tools, int jobs,
                                     int failureLimit, int32_t dependencyFileTypes,
                                     ScanMessages* messages, std::string* error) {
  std::unique_ptr<Engine> engine(new Engine(messages));
  engine->dependencyFileTypes_ = dependencyFileTypes;
  if (!engine->Enter(project, tools, error)) return nullptr;
  engine->extension_->setBuildOptions(jobs, failureLimit);
  engine->extension_->setSkipEmptyAnswers(1);
  // orlixmake removes what a failed or ended step changed itself, and only
  // inside its tree: the library's own removal would race it.
  if (ORLIXMAKE_OFFERS(engine->extension_, setRemoveFailedOutputs))
    engine->extension_->setRemoveFailedOutputs(0);
  engine->extension_->setContextMessageHook(MessageHook, engine.get());
  return engine;
}

void Engine::SetHooks(bool judge) {
  const OrlixHostHooks hooks = {
      sizeof hooks,        this, PrepareHook, ReportHook, judge ? JudgeHook : nullptr,
      dependencyFileTypes_};
  extension_->setHostHooks(&record_, &hooks);
}

bool Engine::Enter(const ProjectFile& project, const Tools& tools, std::string* error) {
  library_ = Library::Load(error);
  if (library_ == nullptr) return false;
  record_.name = texts_.Add("orlixmake");
  extension_ = library_->Enter(&record_);
  if (!ORLIXMAKE_OFFERS(extension_, lastOutcome)) {
    *error = "orlixmake: error: the OrlixMake library is older than this orlixmake";
    return false;
  }
  MakeSettings settings = SettingsFor(project, tools, &texts_);
  settings.interfaceName = texts_.Add("orlixmake");
  if (record_.setup(&settings) != 1) {
    *error = "orlixmake: error: the library refused the settings";
    return false;
  }
  return true;
}

Engine::~Engine() = default;

bool Engine::BuildAll(const std::string& configuration, bool rebuild, StepJudge* judge,
                      StepHooks* hooks) {
  SetHooks(true);
  hooks_ = hooks;
  judge_ = judge;
  const bool done = record_.buildAll(configuration.c_str(), rebuild ? 1 : 0) != 0;
  hooks_ = nullptr;
  judge_ = nullptr;
  return done;
}

bool Engine::CompileFile(const std::string& configuration, const ProjectNode* node,
                         StepHooks* hooks) {
  SetHooks(false);
  hooks_ = hooks;
  const bool done = record_.compileFile(configuration.c_str(), node) != 0;
  hooks_ = nullptr;
  return done;
}

void Engine::Abort() { record_.abort(); }

OrlixOutcome Engine::LastOutcome() const {
  OrlixOutcome outcome{};
  extension_->lastOutcome(&outcome);
  return outcome;
}

int32_t Engine::Judge(const ProjectNode* node, const OrlixStepFacts* facts) {
  return judge_ != nullptr && judge_->Judge(node, *facts) ? 1 : 0;
}

HostString* Engine::Prepare(HostString* command, const ProjectNode* node, int32_t execute) {
  const std::string composed =
      command->allocated != 0 && command->text ? std::string(command->text, command->length) : "";
  answerText_ = hooks_ != nullptr ? hooks_->Prepare(composed, node, execute != 0) : "";
  answer_ = HostString{&answerText_[0], static_cast<uint32_t>(answerText_.size() + 1),
                       static_cast<uint32_t>(answerText_.size())};
  return &answer_;
}

void Engine::Report(const ProjectNode* node, const char* output, int32_t length, uint32_t processId,
                    uint32_t exitCode) {
  if (hooks_ != nullptr)
    hooks_->Report(node, std::string(output, static_cast<size_t>(length)), processId, exitCode);
}

void Engine::Message(int32_t kind, const char* file, const char* other, int32_t number) {
  messages_->Add(kind, file, other, number);
}

}  // namespace orlix
