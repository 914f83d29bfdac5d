/*
 * Drives the library through one record per project. Open loads it and the first Add fetches the
 * extension table, which Build, CompileFile, SetJobs and TakeSlotsFrom call through, so an Add
 * must have succeeded before them. A build or compile lends the caller's StepHooks to the record,
 * runs, takes the outcome and withdraws them. While it runs, the library calls the static hooks
 * here, which find their Project through the context pointer and pass each step on.
 */
#include "host/engine.h"

#include "host/directories.h"

namespace orlix {

// Held by pointer in projects_, so its address stays the same as projects are added: the record,
// the hooks' context and current_ all refer to it.
struct Engine::Project {
  MakeInterface record{};
  MakeSettings settings{};
  int32_t dependencyFileTypes = 0;
  // Those of the call under way.
  StepHooks* hooks = nullptr;
  StepJudge* judge = nullptr;
  // The answer to the last PrepareCommand, which the library reads after
  // the hook has returned.
  std::string answerText;
  // Points into answerText, so it holds only until the next PrepareHook for this project.
  HostString answer{};
};

namespace {

using Project = Engine::Project;

// The hooks' context is the project whose record they serve.
HostString* ORLIXMAKE_CALL PrepareHook(void* context, HostString* command, const char*,
                                       const ProjectNode* node, int32_t execute) {
  Project* project = static_cast<Project*>(context);
  // The text is taken by its length, and one with nothing allocated or a null pointer counts as
  // "".
  const std::string composed =
      command->allocated != 0 && command->text ? std::string(command->text, command->length) : "";
  project->answerText =
      project->hooks != nullptr ? project->hooks->Prepare(composed, node, execute != 0) : "";
  // The allocated size counts the terminating null: an answer "gcc" gives 4 and 3, an empty one 1
  // and 0.
  project->answer =
      HostString{&project->answerText[0], static_cast<uint32_t>(project->answerText.size() + 1),
                 static_cast<uint32_t>(project->answerText.size())};
  return &project->answer;
}

void ORLIXMAKE_CALL ReportHook(void* context, const ProjectNode* node, const char* output,
                               int32_t length, uint32_t processId, uint32_t exitCode) {
  Project* project = static_cast<Project*>(context);
  if (project->hooks != nullptr)
    project->hooks->Report(node, std::string(output, static_cast<size_t>(length)), processId,
                           exitCode);
}

int32_t ORLIXMAKE_CALL JudgeHook(void* context, const ProjectNode* node,
                                 const OrlixStepFacts* facts) {
  Project* project = static_cast<Project*>(context);
  return project->judge != nullptr && project->judge->Judge(node, *facts) ? 1 : 0;
}

// Hands the library project's hooks for a call with hooks and judge (the
// judge among the library's hooks only when there is one).
void SetHooks(const OrlixExtension* extension, Project* project, StepHooks* hooks,
              StepJudge* judge) {
  // With null hooks PrepareHook and ReportHook stay registered, but the first then answers "" and
  // the second drops the output.
  project->hooks = hooks;
  project->judge = judge;
  const OrlixHostHooks set = {sizeof set,
                              project,
                              PrepareHook,
                              ReportHook,
                              judge != nullptr ? JudgeHook : nullptr,
                              project->dependencyFileTypes};
  extension->setHostHooks(&project->record, &set);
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

void ORLIXMAKE_CALL Engine::MessageHook(void* engine, int32_t kind, const char* file,
                                        const char* other, int32_t number) {
  static_cast<Engine*>(engine)->messages_->Add(kind, file, other, number);
}

std::unique_ptr<Engine> Engine::Open(int jobs, int failureLimit, ScanMessages* messages,
                                     std::string* error) {
  // The constructor is private, so std::make_unique could not call it.
  std::unique_ptr<Engine> engine(new Engine(messages));
  // Only kept here; the first Add passes both numbers to the library.
  engine->jobs_ = jobs;
  engine->failureLimit_ = failureLimit;
  engine->library_ = Library::Load(error);
  if (engine->library_ == nullptr) return nullptr;
  return engine;
}

Engine::Engine(ScanMessages* messages) : messages_(messages) {}

// Defined here, where Project is complete, as the unique_ptrs in projects_ need it to delete one.
Engine::~Engine() = default;

Engine::Project* Engine::Add(const ProjectFile& project, const Tools& tools,
                             int32_t dependencyFileTypes, std::string* error) {
  // Setup makes current the record that its settings name: each
  // project's has a name of its own.
  const std::string name =
      projects_.empty() ? "orlixmake" : "orlixmake " + std::to_string(projects_.size() + 1);
  // The name comes from the count before this line: "orlixmake" for the first project, "orlixmake
  // 2" for the second. A project that fails below stays in the list, so its number is not given
  // out again.
  projects_.emplace_back(new Project);
  Project* added = projects_.back().get();
  added->dependencyFileTypes = dependencyFileTypes;
  added->record.name = texts_.Add(name);
  const OrlixExtension* extension = library_->Enter(&added->record);
  // Asked before any other entry of the extension is used.
  if (!ORLIXMAKE_OFFERS(extension, setJobServer)) {
    *error = "orlixmake: error: the OrlixMake library is older than this orlixmake";
    return nullptr;
  }
  // These options go through the extension the projects share, so only the first Add sets them.
  if (extension_ == nullptr) {
    extension_ = extension;
    extension_->setBuildOptions(jobs_, failureLimit_);
    extension_->setSkipEmptyAnswers(1);
    // orlixmake removes what a failed or ended step changed itself, and
    // only inside its tree: the library's own removal would race it.
    extension_->setRemoveFailedOutputs(0);
    extension_->setContextMessageHook(MessageHook, this);
  }
  added->settings = SettingsFor(project, tools, &texts_);
  // SettingsFor leaves this empty; it has to match the record's name for setup to pick this
  // record.
  added->settings.interfaceName = texts_.Add(name);
  if (!MakeCurrent(added)) {
    *error = "orlixmake: error: the library refused the settings";
    return nullptr;
  }
  return added;
}

// Setup is skipped when project is already current. After Add of A and then B, B is current, so
// compiling a file of A sets A up again.
bool Engine::MakeCurrent(Project* project) {
  if (current_ == project) return true;
  if (project->record.setup(&project->settings) != 1) return false;
  // Changed only once setup has succeeded, so a refusal leaves the earlier project noted as
  // current.
  current_ = project;
  return true;
}

bool Engine::BuildOne(const Call& call) {
  // BuildAll resolves the project's relative paths against the current
  // directory.
  if (!EnterDirectory(call.directory) || !MakeCurrent(call.project)) return false;
  SetHooks(extension_, call.project, call.hooks, call.judge);
  const bool done =
      call.project->record.buildAll(call.configuration.c_str(), call.rebuild ? 1 : 0) != 0;
  // Withdrawn whether or not the build succeeded, as the hooks belong to the caller and are lent
  // for this call only.
  SetHooks(extension_, call.project, nullptr, nullptr);
  return done;
}

bool Engine::Build(const std::vector<Call>& calls) {
  // A single call runs as its record's own buildAll, which needs the directory entered and the
  // record current. Several go to buildProjects, which gets each directory and record as arguments
  // instead.
  if (calls.size() == 1) {
    const bool done = BuildOne(calls.front());
    extension_->lastOutcome(&outcome_);
    return done;
  }
  // Sized in full beforehand, because builds keeps pointers into these lists until buildProjects
  // returns.
  std::vector<std::vector<int32_t>> dependencies(calls.size());
  std::vector<OrlixProjectBuild> builds;
  for (size_t c = 0; c < calls.size(); ++c) {
    const Call& call = calls[c];
    SetHooks(extension_, call.project, call.hooks, call.judge);
    // Narrowed to the 32-bit indexes the library takes: a call that depends on calls 0 and 1
    // passes a count of 2 and a pointer to {0, 1}.
    dependencies[c].assign(call.dependsOn.begin(), call.dependsOn.end());
    builds.push_back({&call.project->record, call.configuration.c_str(), call.rebuild ? 1 : 0,
                      static_cast<int32_t>(dependencies[c].size()),
                      dependencies[c].empty() ? nullptr : dependencies[c].data(),
                      call.directory.c_str()});
  }
  const bool done =
      extension_->buildProjects(builds.data(), static_cast<int32_t>(builds.size())) != 0;
  extension_->lastOutcome(&outcome_);
  for (const Call& call : calls) SetHooks(extension_, call.project, nullptr, nullptr);
  return done;
}

bool Engine::CompileFile(Project* project, const std::string& configuration,
                         const ProjectNode* node, StepHooks* hooks) {
  // On failure this returns before the outcome is read, so LastOutcome still tells of the call
  // before.
  if (!MakeCurrent(project)) return false;
  SetHooks(extension_, project, hooks, nullptr);
  const bool done = project->record.compileFile(configuration.c_str(), node) != 0;
  SetHooks(extension_, project, nullptr, nullptr);
  extension_->lastOutcome(&outcome_);
  return done;
}

bool Engine::TakeSlotsFrom(const std::string& auth) {
  return extension_->setJobServer(auth.c_str()) == 1;
}

void Engine::SetJobs(int jobs) {
  jobs_ = jobs;
  // The entry takes both numbers together, so the unchanged failure limit is sent again.
  extension_->setBuildOptions(jobs_, failureLimit_);
}

void Engine::Abort() {
  // Every record's Abort stops the build under way, whichever record runs it.
  if (!projects_.empty()) projects_.front()->record.abort();
}

}  // namespace orlix
