#include "host/session.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "depend/paths.h"
#include "host/cache_store.h"
#include "host/compile_database.h"
#include "host/explain.h"
#include "host/interrupt.h"
#include "host/outputs.h"
#include "host/project_check.h"
#include "platform/os.h"

namespace orlix {

namespace {

HostString* ORLIXMAKE_CALL PrepareHook(void* session, HostString* command, const char*,
                                       const ProjectNode* node, int32_t execute) {
  return static_cast<Session*>(session)->Prepare(command, node, execute);
}

void ORLIXMAKE_CALL ReportHook(void* session, const ProjectNode* node, const char* output,
                               int32_t length, uint32_t processId, uint32_t exitCode) {
  static_cast<Session*>(session)->Report(node, output, length, processId, exitCode);
}

void ORLIXMAKE_CALL MessageHook(void* session, int32_t kind, const char* file, const char* other,
                                int32_t number) {
  static_cast<Session*>(session)->Message(kind, file, other, number);
}

void SayWaiting() {
  std::fprintf(stderr, "orlixmake: waiting for another orlixmake building this configuration\n");
}

const char kMissingParameter[] = "Parameter does not exists as <CPARAM TargetName=";

// Whether a compile command already asks for a dependency file.
bool AsksForDependencyFile(const std::vector<std::string>& words) {
  for (const std::string& w : words) {
    for (const char* option : {"-MD", "-MMD", "-M", "-MM", "-MF"}) {
      if (w == option) return true;
    }
    if (w.compare(0, 6, "-Wp,-M") == 0) return true;
  }
  return false;
}

// Whether the compiler takes gcc's options: gcc, g++, cc, c++, clang, with
// a target prefix or a version suffix.
bool GccLike(const std::string& program) {
  std::string name = program.substr(program.rfind('/') + 1);
  size_t dash = name.find_last_of('-');
  if (dash != std::string::npos && dash + 1 < name.size() &&
      name.find_first_not_of("0123456789.", dash + 1) == std::string::npos)
    name.resize(dash);  // a version suffix
  for (const char* compiler : {"gcc", "g++", "cc", "c++", "clang", "clang++"}) {
    const size_t n = std::strlen(compiler);
    if (name.size() >= n && name.compare(name.size() - n, n, compiler) == 0 &&
        (name.size() == n || name[name.size() - n - 1] == '-'))
      return true;
  }
  return false;
}

// Where the first word of a shell command ends, its quotes respected.
size_t FirstWordEnd(const std::string& command) {
  size_t i = command.find_first_not_of(" \t");
  char quote = 0;
  for (; i < command.size(); ++i) {
    const char c = command[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '\\') {
      ++i;
    } else if (c == ' ' || c == '\t') {
      break;
    }
  }
  return std::min(i, command.size());
}

// Whether a name given on the command line names file's source: "./src/a.c"
// and "src/../src/a.c" name "src/a.c".
bool NamesSource(const std::string& wanted, const SourceFile& file) {
  return std::filesystem::path(wanted).lexically_normal() ==
         std::filesystem::path(file.source).lexically_normal();
}

// Why a tool that ended with exitCode failed.
std::string WhyFailed(uint32_t processId, uint32_t exitCode) {
  if (processId == 0)
    return "the tool did not start: " + std::string(std::strerror(static_cast<int>(exitCode)));
  if (exitCode == 259) return "it closed its output but did not end in time";
  return "exit code " + std::to_string(exitCode);
}

}  // namespace

Session::Session(ProjectFile& project, const Options& options)
    : project_(project), options_(options), status_(Status::For(stdout)) {}

Session::~Session() = default;

std::unique_ptr<Session> Session::Open(ProjectFile& project, const Options& options,
                                       std::string* error, int* exitCode) {
  std::unique_ptr<Session> session(new Session(project, options));
  if (!session->Load(error, exitCode)) return nullptr;
  return session;
}

bool Session::Load(std::string* error, int* exitCode) {
  *exitCode = kExitUsage;
  if (project_.configurations.empty()) {
    *error = project_.path + ": error: the project has no <Configuration> with a Name";
    return false;
  }
  if (options_.configuration.empty()) {
    config_ = project_.configurations.front();
  } else if (const std::string* found = FindConfiguration(project_, options_.configuration)) {
    config_ = *found;
  } else {
    std::string known;
    for (const std::string& c : project_.configurations) known += (known.empty() ? "" : ", ") + c;
    *error = project_.path + ": error: no configuration named '" + options_.configuration +
             "' (the project has " + known + ")";
    return false;
  }
  // Cleaning takes only what the log records, whatever the project says
  // now; a project found without fault is not checked again while it stays
  // as it was.
  if (options_.mode != Mode::kClean &&
      !CheckedBefore(project_.path, config_, project_.settings.digest)) {
    bool mistaken = false;
    std::vector<Problem> problems = CheckProject(project_, config_);
    for (const Problem& p : problems) {
      std::fprintf(stderr, "%s\n", Describe(p).c_str());
      mistaken = mistaken || p.error;
    }
    if (mistaken) {
      *error = "orlixmake: error: the project file has mistakes; nothing was run";
      return false;
    }
    checked_ = problems.empty();
  }

  std::vector<std::string> objects;
  for (const SourceFile& f : project_.files) {
    byNode_[f.node] = &f;
    if (IsBuilt(f.type)) objects.push_back(ForTools(ObjectOf(f)));
  }
  placeholders_.reset(new Placeholders(config_, project_.directory, std::move(objects)));
  if (!LoadSteps(error)) return false;

  *exitCode = kExitFailed;
  library_ = Library::Load(error);
  if (library_ == nullptr) return false;
  record_.name = texts_.Add("orlixmake");
  extension_ = library_->Enter(&record_);
  if (!ORLIXMAKE_OFFERS(extension_, lastOutcome)) {
    *error = "orlixmake: error: the OrlixMake library is older than this orlixmake";
    return false;
  }
  return SetUp(error);
}

bool Session::SetUp(std::string* error) {
  MakeSettings settings = SettingsFor(project_, &texts_);
  settings.interfaceName = texts_.Add("orlixmake");
  if (record_.setup(&settings) != 1) {
    *error = "orlixmake: error: the library refused the settings";
    return false;
  }
  int jobs = options_.jobs > 0 ? options_.jobs : static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  extension_->setBuildOptions(jobs > 0 ? jobs : 1, options_.failureLimit);
  extension_->setSkipEmptyAnswers(1);
  extension_->setContextMessageHook(MessageHook, this);
  OrlixHostHooks hooks = {sizeof hooks, this, PrepareHook, ReportHook, nullptr, 0};
  for (int type : {kFileTypeC, kFileTypeCxx}) {
    if (AddsDependencyFile(type)) hooks.dependencyFileTypes |= 1 << type;
  }
  extension_->setHostHooks(&record_, &hooks);
  LoadDependencyCache(extension_, config_);
  return true;
}

bool Session::AddsDependencyFile(int type) const {
  const Toolchain& t = project_.toolchain;
  return t.dependencyFiles && GccLike(type == kFileTypeCxx ? t.altCompiler : t.compiler);
}

std::string Session::ObjectOf(const SourceFile& file) const { return config_ + "/" + file.output; }

std::string Session::ForTools(const std::string& path) const {
  return OutOfTree(project_) && !path.empty() && path[0] != '/' ? project_.settings.buildDir + path
                                                                : path;
}

bool Session::LoadSteps(std::string* error) {
  std::vector<StepSpec> steps = project_.settings.steps[config_];
  for (StepSpec& step : steps) {
    for (const std::string& name : PlaceholderNames(step.command)) {
      if (name == "Source" || name == "Object" || name == "Objects") {
        *error = step.where + ": error: a step's command has no $(" + name + ")";
        return false;
      }
    }
    std::string command, why;
    if (!placeholders_->Expand(step.command, "", "", &command, &why)) {
      *error = step.where + ": error: " + why;
      return false;
    }
    step.command = command;
  }
  steps_.reset(new StepRunner(std::move(steps), project_.directory, log_, status_));
  return steps_->Order(error);
}

bool Session::RunSteps() {
  int jobs = options_.jobs > 0 ? options_.jobs : static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  if (steps_->Run(jobs, options_.explain)) return true;
  if (steps_->failed() > 0) status_.Line("orlixmake: build stopped: a step failed");
  return false;
}

std::string Session::Label(const SourceFile* file) const {
  if (file == nullptr) return "LINK " + config_;
  static const char* const kLabels[] = {"", "CC", "AS", "CXX"};
  return std::string(kLabels[file->type]) + " " + file->source;
}

HostString* Session::Answer(std::string text) {
  answerText_ = std::move(text);
  answer_ = HostString{&answerText_[0], static_cast<uint32_t>(answerText_.size() + 1),
                       static_cast<uint32_t>(answerText_.size())};
  return &answer_;
}

bool Session::FinalCommand(const std::string& composed, const SourceFile* file,
                           std::string* command) {
  if (composed.compare(0, std::strlen(kMissingParameter), kMissingParameter) == 0) {
    std::fprintf(stderr, "%s: error: %s has no compiler parameters for configuration %s\n",
                 project_.path.c_str(), file ? file->source.c_str() : "the link", config_.c_str());
    projectError_ = true;
    return false;
  }
  std::string error;
  if (!placeholders_->Expand(composed, file ? file->source : "",
                             file ? ForTools(ObjectOf(*file)) : "", command, &error)) {
    std::fprintf(stderr, "%s: error: %s: %s\n", project_.path.c_str(),
                 file ? file->source.c_str() : "the link", error.c_str());
    projectError_ = true;
    return false;
  }
  if (file == nullptr || !IsCompiled(file->type)) return true;
  // A gcc-like compiler writes the list of files it read beside the object.
  // Whether to ask for it is told by the composed command, shared by most
  // Files, as the names placeholders fill in are no options.
  const Toolchain& t = project_.toolchain;
  auto asks = asksForDependencies_.find(composed);
  if (asks == asksForDependencies_.end()) {
    std::vector<std::string> words = os::SplitCommandLine(composed);
    asks = asksForDependencies_
               .emplace(composed, t.dependencyFiles && !words.empty() && GccLike(words[0]) &&
                                      !AsksForDependencyFile(words))
               .first;
  }
  if (asks->second) command->insert(FirstWordEnd(*command), " -MMD");
  const std::string& launcher = options_.launcherGiven ? options_.launcher : t.launcher;
  if (!launcher.empty()) *command = launcher + " " + *command;
  return true;
}

Session::Trust Session::Judge(const std::string& output, const std::string& command,
                              std::string* why) const {
  OutputIdentity now;
  if (!IdentityOf(output, &now)) return Trust::kMissing;
  const LogEntry* entry = log_.Find(output);
  if (entry == nullptr) {
    *why = "not in the build log (never finished, or made by something else)";
    return Trust::kStale;
  }
  if (entry->command != command) {
    *why = "its command changed:\n" + CommandChange(entry->command, command);
    return Trust::kStale;
  }
  if (now != entry->identity) {
    *why = output + " changed since it was built";
    return Trust::kStale;
  }
  return Trust::kVouched;
}

HostString* Session::Prepare(HostString* command, const ProjectNode* node, int32_t execute) {
  auto found = byNode_.find(node);
  const SourceFile* file = found == byNode_.end() ? nullptr : found->second;
  std::string composed =
      command->allocated != 0 && command->text ? std::string(command->text, command->length) : "";
  std::string final;
  if (!FinalCommand(composed, file, &final)) return Answer("");

  if (pass_ == Pass::kPlan) {
    Planned& planned = plan_[node];
    planned.command = final;
    planned.execute = execute != 0;
    if (file != nullptr && (options_.mode == Mode::kExplain || options_.explain) && execute) {
      OrlixReason reason;
      extension_->explain(config_.c_str(), node, &reason);
      planned.why.push_back(DescribeReason(reason, ObjectOf(*file)));
    }
    return Answer("");  // nothing runs while planning
  }
  if (execute == 0) {
    ++upToDate_;
    return Answer(final);
  }
  if ((interrupts_ != nullptr && interrupts_->interrupted()) || projectError_) return Answer("");
  if (file == nullptr && (failed_ > 0 || (compiled_ == 0 && !linkNeeded_))) {
    // Nothing to link from: a compile failed, or nothing changed.
    return Answer("");
  }

  Step step;
  step.file = file;
  step.command = final;
  step.output = file != nullptr ? ObjectOf(*file) : OutputOf(final);
  ++position_;
  if (position_ > total_) total_ = position_;
  status_.Started(position_, total_, Label(file));
  if (options_.verbose) status_.Line(final);
  if (options_.explain && file != nullptr) {
    auto planned = plan_.find(node);
    if (planned != plan_.end()) {
      for (const std::string& why : planned->second.why)
        status_.Line("orlixmake explain: " + file->source + ": " + why);
    }
  }
  step.startedAt = FileSystemNow(log_.lockDescriptor());
  running_[node] = step;
  return Answer(final);
}

void Session::Report(const ProjectNode* node, const char* output, int32_t length,
                     uint32_t processId, uint32_t exitCode) {
  auto found = running_.find(node);
  if (found == running_.end()) return;
  Step step = found->second;
  running_.erase(found);
  Finished(step, processId, exitCode, std::string(output, static_cast<size_t>(length)));
}

std::string Session::InProject(const std::string& path) const {
  return path.empty() || path[0] == '/' ? path : project_.settings.buildDir + path;
}

void Session::Finished(Step& step, uint32_t processId, uint32_t exitCode, const std::string& said) {
  const bool interrupted = interrupts_ != nullptr && interrupts_->interrupted();
  const std::string label = Label(step.file);
  // CompileFile reports from inside the configuration's directory.
  const std::string output = InProject(step.output);
  if (exitCode == 0 && !interrupted) {
    OutputIdentity identity;
    if (step.file != nullptr) {
      // An edit made while the tool ran is newer than what it wrote.
      StampOutput(output, step.startedAt);
      ++compiled_;
      std::string dependencies = DependencyFileOf(step.output);
      if (IdentityOf(InProject(dependencies), &identity))
        log_.Record(dependencies, step.command, identity);
    } else {
      linked_ = true;
    }
    if (!step.output.empty() && IdentityOf(output, &identity))
      log_.Record(step.output, step.command, identity);
    status_.Ended(label, said);
    return;
  }
  // Never trust what a failed, terminated or overdue step left behind.
  if (!step.output.empty()) {
    log_.Forget(step.output);
    if (RemoveOutput(output) && interrupted)
      status_.Line("orlixmake: removed " + step.output + ", which the interrupted tool had begun");
  }
  if (interrupted) return;
  ++failed_;
  status_.Failed(label, WhyFailed(processId, exitCode), step.command, said);
}

void Session::Message(int32_t kind, const char* file, const char* other, int32_t number) {
  messages_.Add(kind, file, other, number);
}

bool Session::OpenLog(bool lock) {
  if (!lock) {
    log_.Read(config_);
    return true;
  }
  std::string error;
  if (!log_.Open(config_, SayWaiting, &error)) {
    std::fprintf(stderr, "orlixmake: error: %s\n", error.c_str());
    return false;
  }
  return true;
}

bool Session::MakeDirectories() {
  std::error_code error;
  std::filesystem::create_directories(config_, error);
  if (error) {
    std::fprintf(stderr, "orlixmake: error: cannot make the directory %s: %s\n", config_.c_str(),
                 error.message().c_str());
    return false;
  }
  std::set<std::string> made{config_};
  for (const SourceFile& f : project_.files) {
    if (!IsBuilt(f.type)) continue;
    std::string dir = std::filesystem::path(ObjectOf(f)).parent_path().string();
    if (!made.insert(dir).second) continue;  // one look per directory
    std::filesystem::create_directories(dir, error);
    if (error) {
      std::fprintf(stderr, "orlixmake: error: cannot make the directory %s for %s: %s\n",
                   dir.c_str(), f.source.c_str(), error.message().c_str());
      return false;
    }
  }
  return true;
}

bool Session::RunBuildAll(Pass pass, bool rebuild) {
  pass_ = pass;
  if (record_.buildAll(config_.c_str(), rebuild ? 1 : 0) != 0) return true;
  status_.Line("orlixmake: error: the library could not carry out the build (out of memory?)");
  return false;
}

bool Session::Plan(bool rebuild, bool removeStale) {
  plan_.clear();
  if (!RunBuildAll(Pass::kPlan, rebuild) || projectError_) return false;
  for (const SourceFile& f : project_.files) {
    auto planned = plan_.find(f.node);
    if (!IsBuilt(f.type) || planned == plan_.end()) continue;
    Planned& p = planned->second;
    const std::string object = ObjectOf(f);
    std::string why;
    if (Judge(object, p.command, &why) != Trust::kStale) continue;
    p.stale = true;
    p.why.push_back(why);
    if (removeStale) {
      log_.Forget(object);
      RemoveOutput(object);
    }
  }
  linkNeeded_ = false;
  auto link = plan_.find(project_.document.root());
  if (link != plan_.end()) {
    std::string output = OutputOf(link->second.command), why;
    linkNeeded_ = output.empty() || Judge(output, link->second.command, &why) != Trust::kVouched;
  }
  return true;
}

int Session::Run() {
  if (options_.mode == Mode::kClean) return Clean();
  if (options_.mode == Mode::kCommands) return Commands();
  InterruptWatcher watcher([this] {
    steps_->Terminate();
    record_.abort();
  });
  interrupts_ = &watcher;
  auto start = std::chrono::steady_clock::now();
  int code = kExitSuccess;
  switch (options_.mode) {
    case Mode::kBuild:
    case Mode::kRebuild:
      code = Build(options_.mode == Mode::kRebuild);
      break;
    case Mode::kCompile:
      code = Compile();
      break;
    case Mode::kCheck:
      code = Check();
      break;
    default:
      code = Explain();
      break;
  }
  watcher.Stop();
  interrupts_ = nullptr;
  status_.Finish();
  SaveDependencyCache(extension_, config_);
  if (checked_) RememberChecked(project_.path, config_, project_.settings.digest);
  if (watcher.interrupted()) {
    std::printf("orlixmake: interrupted by %s\n", strsignal(watcher.signal()));
    return 128 + watcher.signal();
  }
  if (projectError_) return kExitUsage;
  if (code != kExitSuccess || (options_.mode != Mode::kBuild && options_.mode != Mode::kRebuild &&
                               options_.mode != Mode::kCompile))
    return code;
  return Summarize(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

int Session::Build(bool rebuild) {
  if (!MakeDirectories() || !OpenLog(true) || !RunSteps()) return kExitFailed;
  if (!Plan(rebuild, true)) return projectError_ ? kExitUsage : kExitFailed;
  log_.Compact();
  for (const SourceFile& f : project_.files) {
    auto p = plan_.find(f.node);
    if (p != plan_.end() && (p->second.execute || p->second.stale)) ++total_;
  }
  // With nothing to do, Summarize says so.
  if (total_ == 0 && !linkNeeded_) return kExitSuccess;
  ++total_;  // the link
  return RunBuildAll(Pass::kBuild, rebuild) ? kExitSuccess : kExitFailed;
}

int Session::Compile() {
  const SourceFile* target = nullptr;
  for (const SourceFile& f : project_.files) {
    if (NamesSource(options_.files.front(), f)) target = &f;
  }
  if (target == nullptr) {
    std::fprintf(stderr, "orlixmake: error: no File of %s has RelativePath %s\n",
                 project_.path.c_str(), options_.files.front().c_str());
    projectError_ = true;
    return kExitUsage;
  }
  if (!IsCompiled(target->type)) {
    std::fprintf(stderr,
                 "orlixmake: error: %s has FileType %d; only C and C++ sources compile alone\n",
                 target->source.c_str(), target->type);
    projectError_ = true;
    return kExitUsage;
  }
  if (!MakeDirectories() || !OpenLog(true) || !RunSteps()) return kExitFailed;
  total_ = 1;
  pass_ = Pass::kCompile;
  if (record_.compileFile(config_.c_str(), target->node) == 0) {
    status_.Line("orlixmake: error: the library could not compile " + target->source);
    return kExitFailed;
  }
  return kExitSuccess;
}

int Session::Check() {
  if (!OpenLog(false) || !Plan(false, false)) return projectError_ ? kExitUsage : kExitFailed;
  int outOfDate = 0, built = 0;
  for (size_t s = 0; s < steps_->steps().size(); ++s) {
    ++built;
    if (steps_->WhyRun(s).empty()) continue;
    std::printf("%s\n", steps_->Label(s).c_str());
    ++outOfDate;
  }
  for (const SourceFile& f : project_.files) {
    if (!IsBuilt(f.type)) continue;
    ++built;
    auto p = plan_.find(f.node);
    if (p != plan_.end() && (p->second.execute || p->second.stale)) {
      std::printf("%s\n", f.source.c_str());
      ++outOfDate;
    }
  }
  messages_.Tell(status_, options_.verbose, outOfDate > 0);
  std::printf("orlixmake: %d of %d files out of date\n", outOfDate, built);
  return outOfDate > 0 ? kExitFailed : kExitSuccess;
}

int Session::Explain() {
  if (!OpenLog(false) || !Plan(false, false)) return projectError_ ? kExitUsage : kExitFailed;
  int explained = 0;
  for (size_t s = 0; s < steps_->steps().size() && options_.files.empty(); ++s) {
    const std::string why = steps_->WhyRun(s);
    if (why.empty()) continue;
    std::printf("%s: runs, since %s\n", steps_->Label(s).c_str(), why.c_str());
    ++explained;
  }
  for (const SourceFile& f : project_.files) {
    if (!IsBuilt(f.type)) continue;
    bool named = options_.files.empty();
    for (const std::string& wanted : options_.files) named = named || NamesSource(wanted, f);
    auto p = plan_.find(f.node);
    if (!named || p == plan_.end()) continue;
    if (p->second.execute || p->second.stale) {
      for (const std::string& why : p->second.why)
        std::printf("%s: %s\n", f.source.c_str(), why.c_str());
      ++explained;
    } else if (!options_.files.empty()) {
      std::printf("%s: up to date\n", f.source.c_str());
    }
  }
  if (linkNeeded_ || explained > 0)
    std::printf("link: runs, since %s\n", explained > 0 ? "objects are to be compiled"
                                                        : "its output is not as it was linked");
  messages_.Tell(status_, true, true);  // explain says everything it was told
  if (explained == 0 && !linkNeeded_) std::printf("orlixmake: no work to do\n");
  return kExitSuccess;
}

int Session::Commands() {
  if (!Plan(true, false)) return projectError_ ? kExitUsage : kExitFailed;
  for (const StepSpec& step : steps_->steps()) std::printf("%s\n", step.command.c_str());
  std::vector<CompileDatabaseEntry> entries;
  const std::string directory = project_.directory.substr(0, project_.directory.size() - 1);
  for (const SourceFile& f : project_.files) {
    auto p = plan_.find(f.node);
    if (p == plan_.end()) continue;
    std::printf("%s\n", p->second.command.c_str());
    entries.push_back({directory, p->second.command, f.source});
  }
  auto link = plan_.find(project_.document.root());
  if (link != plan_.end()) std::printf("%s\n", link->second.command.c_str());
  if (!options_.compileDatabase) return kExitSuccess;
  std::string path = project_.settings.buildDir + "compile_commands.json", error;
  if (!WriteCompileDatabase(path, entries, &error)) {
    std::fprintf(stderr, "orlixmake: error: %s\n", error.c_str());
    return kExitFailed;
  }
  std::printf("orlixmake: wrote %s (%zu entries)\n", path.c_str(), entries.size());
  return kExitSuccess;
}

int Session::Clean() {
  if (!std::filesystem::exists(BuildLog::PathIn(config_))) {
    std::printf("orlixmake: nothing to clean: there is no build log in %s/\n", config_.c_str());
    return kExitSuccess;
  }
  if (!OpenLog(true)) return kExitFailed;
  int removed = 0;
  for (const auto& entry : log_.entries()) {
    if (RemoveOutput(entry.first)) ++removed;
  }
  std::remove(CachePathIn(config_).c_str());
  if (!log_.Clear()) {
    std::fprintf(stderr, "orlixmake: error: cannot remove the build log in %s/\n", config_.c_str());
    return kExitFailed;
  }
  std::printf("orlixmake: removed %d files of %s\n", removed, config_.c_str());
  return kExitSuccess;
}

int Session::Summarize(double seconds) {
  const bool worked = compiled_ + failed_ + steps_->ran() > 0 || linked_;
  messages_.Tell(status_, options_.verbose, worked);
  if (!worked && total_ == 0 && options_.mode != Mode::kCompile) {
    status_.Line("orlixmake: no work to do");
    return kExitSuccess;
  }
  char took[32];
  std::snprintf(took, sizeof took, "%.2f", seconds);
  status_.Line("orlixmake: " +
               (steps_->ran() > 0 ? std::to_string(steps_->ran()) + " made by steps, " : "") +
               std::to_string(compiled_) + " compiled, " +
               std::to_string(upToDate_) + " up to date, " + std::to_string(failed_) + " failed" +
               (linked_ ? ", linked" : "") + " in " + took + " s");
  if (failed_ > 0 && options_.mode != Mode::kCompile && !linked_)
    status_.Line("orlixmake: build stopped: subcommand failed");
  return failed_ > 0 ? kExitFailed : kExitSuccess;
}

}  // namespace orlix
