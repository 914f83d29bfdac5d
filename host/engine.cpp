#include "host/engine.h"

#include <algorithm>

#include "host/placeholders.h"
#include "host/tool_search.h"

namespace orlix {

namespace {

// The plain hooks have no context argument: the one engine of the process
// takes every call.
Engine* current = nullptr;

HostString* ORLIXMAKE_CALL PrepareHook(HostString* command, const char*, const ProjectNode* node,
                                       int32_t execute) {
  return current->Prepare(command, node, execute);
}

void ORLIXMAKE_CALL ReportHook(const char* output, int32_t length, uint32_t processId,
                               uint32_t exitCode) {
  current->Report(output, length, processId, exitCode);
}

void ORLIXMAKE_CALL MessageHook(int32_t kind, const char* file, const char* other, int32_t number) {
  current->Message(kind, file, other, number);
}

// Runs call with hooks taking the steps, and none after.
template <typename Call>
bool WithHooks(StepHooks** slot, StepHooks* hooks, Call call) {
  *slot = hooks;
  const bool done = call() != 0;
  *slot = nullptr;
  return done;
}

}  // namespace

MakeSettings SettingsFor(const ProjectFile& project, TextPool* texts) {
  const Toolchain& t = project.toolchain;
  const std::string compiler = FindTool(t.compiler);
  const std::string toolDir = compiler.find('/') == std::string::npos
                                  ? project.directory.substr(0, project.directory.size() - 1)
                                  : compiler.substr(0, std::max<size_t>(compiler.rfind('/'), 1));
  MakeSettings settings = {};
  settings.compilerPath = texts->Add(ShellQuote(compiler));
  settings.altCompilerPath = texts->Add(ShellQuote(FindTool(t.altCompiler)));
  settings.assemblerPath = texts->Add(ShellQuote(FindTool(t.assembler)));
  settings.linkerPath = texts->Add(ShellQuote(FindTool(t.linker)));
  settings.projectDir = texts->Add(project.directory);
  settings.extraDir = texts->Add(project.directory);
  settings.toolDir = texts->Add(toolDir);
  settings.projectRoot = project.document.root();
  return settings;
}

std::unique_ptr<Engine> Engine::Open(const ProjectFile& project, int jobs, int failureLimit,
                                     ScanMessages* messages, std::string* error) {
  std::unique_ptr<Engine> engine(new Engine(messages));
  if (!engine->Enter(project, error)) return nullptr;
  engine->extension_->setBuildOptions(jobs, failureLimit);
  engine->extension_->setSkipEmptyAnswers(1);
  engine->extension_->setMessageHook(MessageHook);
  return engine;
}

bool Engine::Enter(const ProjectFile& project, std::string* error) {
  library_ = Library::Load(error);
  if (library_ == nullptr) return false;
  record_.name = texts_.Add("orlixmake");
  record_.prepareCommand = PrepareHook;
  record_.reportOutput = ReportHook;
  current = this;
  extension_ = library_->Enter(&record_);
  if (!ORLIXMAKE_OFFERS(extension_, reportedNode)) {
    *error = "orlixmake: error: the OrlixMake library is older than this orlixmake";
    return false;
  }
  MakeSettings settings = SettingsFor(project, &texts_);
  settings.interfaceName = texts_.Add("orlixmake");
  if (record_.setup(&settings) != 1) {
    *error = "orlixmake: error: the library refused the settings";
    return false;
  }
  return true;
}

Engine::~Engine() {
  if (current == this) current = nullptr;
}

bool Engine::BuildAll(const std::string& configuration, bool rebuild, StepHooks* hooks) {
  return WithHooks(&hooks_, hooks,
                   [&] { return record_.buildAll(configuration.c_str(), rebuild ? 1 : 0); });
}

bool Engine::CompileFile(const std::string& configuration, const ProjectNode* node,
                         StepHooks* hooks) {
  return WithHooks(&hooks_, hooks,
                   [&] { return record_.compileFile(configuration.c_str(), node); });
}

void Engine::Abort() { record_.abort(); }

OrlixReason Engine::Explain(const std::string& configuration, const ProjectNode* node) const {
  OrlixReason reason{};
  extension_->explain(configuration.c_str(), node, &reason);
  return reason;
}

HostString* Engine::Prepare(HostString* command, const ProjectNode* node, int32_t execute) {
  const std::string composed =
      command->allocated != 0 && command->text ? std::string(command->text, command->length) : "";
  answerText_ = hooks_ != nullptr ? hooks_->Prepare(composed, node, execute != 0) : "";
  answer_ = HostString{&answerText_[0], static_cast<uint32_t>(answerText_.size() + 1),
                       static_cast<uint32_t>(answerText_.size())};
  return &answer_;
}

void Engine::Report(const char* output, int32_t length, uint32_t processId, uint32_t exitCode) {
  if (hooks_ != nullptr)
    hooks_->Report(extension_->reportedNode(), std::string(output, static_cast<size_t>(length)),
                   processId, exitCode);
}

void Engine::Message(int32_t kind, const char* file, const char* other, int32_t number) {
  messages_->Add(kind, file, other, number);
}

}  // namespace orlix
