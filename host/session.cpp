/*
 * Takes one project from its loaded file to a state in which one of its configurations can be
 * built or cleaned. Open chooses the configuration, derives its own files' names, checks the
 * project, then makes the placeholders before the steps and commands that expand them, and last
 * adds the project to the engine. Relative paths start either from the build directory or from the
 * project's directory, and small converters lead between the two. Mistakes found after Open gather
 * in projectError_, which Run asks for. Close keeps what lets a later run skip the check.
 */
#include "host/session.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "boundary/project_node.h"
#include "commands/link_output.h"
#include "depend/paths.h"
#include "host/checked_note.h"
#include "host/command_text.h"
#include "host/directories.h"
#include "host/disk_check.h"
#include "host/hash64.h"
#include "host/interrupt.h"
#include "host/layout_cache.h"
#include "host/link.h"
#include "host/link_places.h"
#include "host/path_names.h"
#include "host/project_check.h"
#include "host/project_xml.h"
#include "platform/os.h"

namespace orlix {

namespace {

void SayWaiting() {
  std::fprintf(stderr, "orlixmake: waiting for another orlixmake building this configuration\n");
}

// The FileTypes whose final commands get -MMD: those compiled by a
// gcc-like compiler, unless the project turned it off.
int32_t DependencyFileTypes(const Toolchain& t, const Tools& tools) {
  // A set of bits, one for each FileType: bit number type is set when that type's compiler is
  // gcc-like, so C and C++ are judged apart. Zero means that no command gets the option.
  int32_t types = 0;
  if (!t.dependencyFiles) return types;
  for (int32_t type : {kFileTypeC, kFileTypeCxx}) {
    if (GccLike(tools.ForType(type)->command.program)) types |= 1 << type;
  }
  return types;
}

}  // namespace

Session::Session(ProjectFile& project, const Options& options, Engine& engine, Status& status,
                 ScanMessages& messages)
    : project_(project), options_(options), messages_(messages), engine_(engine), status_(status) {}

std::unique_ptr<Session> Session::Open(ProjectFile& project, const Options& options, Engine& engine,
                                       Status& status, ScanMessages& messages, std::string* error,
                                       int* exitCode) {
  // Until the engine is reached, a failure is counted as a usage error (kExitUsage), except where
  // another program's file stands in the place of the note.
  std::unique_ptr<Session> session(new Session(project, options, engine, status, messages));
  *exitCode = kExitUsage;
  if (!session->ChooseConfiguration(error)) return nullptr;
  session->files_ = HostFilesIn(session->config_);
  std::string notOurs;
  const bool checkedBefore = CheckedBefore(session->files_.checked, session->config_, project.read,
                                           project.settings.digest, &notOurs);
  session->checkedBefore_ = checkedBefore;
  if (!notOurs.empty()) {
    *error = "orlixmake: error: " + notOurs;
    *exitCode = kExitFailed;
    return nullptr;
  }
  // A project without its XML came from a kept layout, which cannot be checked. Null with an empty
  // error is the sign for Run::OpenSession to load the project again from its file, so the error
  // must be cleared here. Cleaning goes on, as it checks nothing.
  if (project.xml == nullptr && !checkedBefore && options.mode != Mode::kClean) {
    error->clear();
    return nullptr;
  }
  if (!session->Check(checkedBefore, error)) return nullptr;

  std::vector<std::string> objects;
  // byNode_ keeps pointers into project.files, and FileOf hands them out, so that vector must not
  // grow or be reordered while the session lives.
  for (const SourceFile& f : project.files) {
    session->byNode_[f.node] = &f;
    if (IsBuiltType(f.type)) objects.push_back(session->ForTools(session->ObjectOf(f)));
  }
  session->placeholders_.reset(
      new Placeholders(session->config_, project.directory, std::move(objects)));
  // Both of these expand commands through placeholders_, so they come after it is made.
  if (!session->LoadSteps(error) || !session->LinkHasPlacesOutOfTheTree(error)) return nullptr;
  const Toolchain& t = project.toolchain;
  session->tools_ =
      ResolveTools(t, project.directory, options.launcherGiven ? &options.launcher : nullptr);
  // ForTools names objects from the build directory when it is outside.
  session->madeSeed_ =
      Hash64(project.settings.buildDir + std::string(1, OutOfTree(project) ? '1' : '0'));
  session->commands_.reset(
      new FinalCommands(*session->placeholders_,
                        {t.dependencyFiles,
                         CommandLineOf(options.launcherGiven ? options.launcher : t.launcher),
                         session->status_.color()}));

  *exitCode = kExitFailed;
  // Last, as the engine is given the tools resolved above. From here on a failure is no longer the
  // user's wrong usage but kExitFailed.
  session->record_ =
      engine.Add(project, session->tools_, DependencyFileTypes(t, session->tools_), error);
  if (session->record_ == nullptr) return nullptr;
  return session;
}

// Made at the first call and kept, so a run that removes nothing resolves no directory and lists
// no outputs.
Removals& Session::removals() {
  if (removals_ != nullptr) return *removals_;
  // Removals stay inside the project's directory and its build directory,
  // as the system resolves them; relative paths start from the build
  // directory, the current one.
  std::vector<std::string> roots;
  for (const std::string& dir : {project_.directory, project_.settings.buildDir}) {
    std::string resolved;
    // A directory that does not resolve gives no root, so nothing is removable on its account.
    if (ResolveDirectory(dir, &resolved)) roots.push_back(resolved);
  }
  removals_.reset(new Removals(roots, project_.settings.buildDir));
  for (const SourceFile& f : project_.files) {
    if (!IsBuiltType(f.type)) continue;
    removals_->AddOutput(ObjectOf(f));
    removals_->AddOutput(DependencyFileOf(ObjectOf(f)));
  }
  for (const StepSpec& step : project_.settings.steps[config_]) {
    for (const std::string& output : step.outputs)
      removals_->AddOutput(JoinPath(project_.directory, output));
  }
  removals_->AddOutput(files_.linkRead);
  // The link outputs named before this set was made; later ones are added by AddLinkOutputs
  // itself.
  for (const std::string& output : linkOutputs_) removals_->AddOutput(output);
  return *removals_;
}

// The outputs are kept in linkOutputs_ even when the set exists already, and put into the set only
// when it does, so the order of this call and the first removal does not matter.
void Session::AddLinkOutputs(const std::vector<std::string>& outputs) {
  linkOutputs_.insert(linkOutputs_.end(), outputs.begin(), outputs.end());
  if (removals_ == nullptr) return;
  for (const std::string& output : outputs) removals_->AddOutput(output);
}

bool Session::ChooseConfiguration(std::string* error) {
  if (project_.configurations.empty()) {
    *error = project_.path + ": error: the project has no <Configuration> with a Name";
    return false;
  }
  // With no configuration asked for, the project's first one is taken.
  if (options_.configuration.empty()) {
    config_ = project_.configurations.front();
    return true;
  }
  // The project's own spelling is kept, not the one asked for, as config_ goes into paths and is
  // the key of the steps.
  if (const std::string* found = FindConfiguration(project_, options_.configuration)) {
    config_ = *found;
    return true;
  }
  std::string known;
  for (const std::string& c : project_.configurations) known += (known.empty() ? "" : ", ") + c;
  *error = project_.path + ": error: no configuration named '" + options_.configuration +
           "' (the project has " + known + ")";
  return false;
}

bool Session::Check(bool checkedBefore, std::string* error) {
  // Cleaning removes only what the project says it makes and the log
  // vouches for, whatever mistakes it holds; a project found without fault
  // is not checked again while its bytes, and what its settings made, stay
  // those that were checked.
  if (options_.mode == Mode::kClean || checkedBefore) return true;
  // Warnings are printed but stop nothing. They do leave checked_ false, so Close writes no note
  // and the next run checks, and warns, again.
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
  return true;
}

// Null when the node belongs to no File of this project.
const SourceFile* Session::FileOf(const ProjectNode* node) const {
  auto found = byNode_.find(node);
  return found == byNode_.end() ? nullptr : found->second;
}

std::string Session::ObjectOf(const SourceFile& file) const {
  return ObjectPathOf(config_, file.output.c_str());
}

// Changes only relative paths of a project built out of its tree: with the build directory /b/,
// Debug/a.o becomes /b/Debug/a.o. In the tree the path stays relative. The two parts are simply
// joined, so buildDir must end with a separator.
std::string Session::ForTools(const std::string& path) const {
  return OutOfTree(project_) && !path.empty() && !os::IsAbsolutePath(path)
             ? project_.settings.buildDir + path
             : path;
}

// Unlike ForTools, this makes a relative path absolute in the tree as well, so that it can be
// compared or used as a key whatever the current directory is.
std::string Session::InBuildDir(const std::string& path) const {
  return path.empty() || os::IsAbsolutePath(path) ? path : project_.settings.buildDir + path;
}

// A relative path from a tool counts from the project's directory, not from the build directory.
std::string Session::FromTools(const std::string& path) const {
  return path.empty() ? path : JoinPath(project_.directory, path);
}

void Session::Enter() const { EnterDirectory(project_.settings.buildDir); }

void Session::ShowFrom(const std::string& directory, const std::string& name,
                       std::vector<std::string> sharedSources) {
  // For a project in /w/app/ shown from /w/, the prefix becomes app/; a project elsewhere keeps
  // its whole directory.
  const std::string& project = project_.directory;
  shownFrom_ = SamePath(project.substr(0, directory.size()), directory)
                   ? project.substr(directory.size())
                   : project;
  name_ = name;
  // Run::ShowPaths calls this twice when there are several projects, first with no shared sources,
  // to learn how each path is shown, then with those that clash. Names are only added, never taken
  // away.
  sharedSources_.insert(sharedSources.begin(), sharedSources.end());
}

// The shared sources are looked up by the path as given, before the prefix is added. With the name
// app and the prefix app/, a shared x.c is shown as app:app/x.c.
std::string Session::Shown(const std::string& path) const {
  if (path.empty()) return path;
  std::string shown = !os::IsAbsolutePath(path) ? shownFrom_ + path : path;
  return sharedSources_.count(path) != 0 ? name_ + ":" + shown : shown;
}

std::string Session::LinkLabel(const std::string& output) const {
  return "LINK " + Shown(output.empty() ? config_ : output);
}

bool Session::LinkHasPlacesOutOfTheTree(std::string* error) const {
  // A kept layout is used only for a configuration found without fault
  // for the same file and settings, this link among what was found so.
  if (!OutOfTree(project_) || project_.xml == nullptr) return true;
  const XmlNode configuration =
      project_.xml->document.root().child("Configurations").FindChild([this](const XmlNode& c) {
        return std::string(c.name()) == "Configuration" &&
               EqualsIgnoreCase(c.attribute("Name").value(), config_.c_str());
      });
  XmlAttribute parameters = configuration.attribute("LinkParam");
  std::string command, ignored;
  // A link command that cannot be made is said when it is made.
  if (!parameters || !placeholders_->Expand(parameters.value(), "", "", &command, &ignored))
    return true;
  std::vector<std::string> words = SplitShellWords(command);
  // The parameters alone are no whole command, so the linker is put first, as the functions below
  // read the words of a full one.
  words.insert(words.begin(), project_.toolchain.linker);
  const bool named = !LinkOutputsOf(words).empty();
  for (const std::string& output : WrittenByLink(words)) {
    // A relative output passes only when the link names its outputs and this one has a place in
    // the build directory. When none is named, any relative output is refused.
    if (output.empty() || os::IsAbsolutePath(output) || (named && HasPlaceInBuildDir(output)))
      continue;
    *error = project_.path + ":" +
             project_.xml->LineAndColumn(project_.xml->OffsetOf(configuration, parameters)) +
             ": error: " +
             (named ? "the link writes " + output +
                          " outside the project's directory, which has no place in the build "
                          "directory (write $(BuildDir)NAME or an absolute path)"
                    : "the link names no output, so it writes a.out in the project's directory, "
                      "not the build directory (write -o $(Config)/NAME)");
    return false;
  }
  return true;
}

bool Session::LoadSteps(std::string* error) {
  // A copy, so that the expanded commands below do not change the project's own steps.
  std::vector<StepSpec> steps = project_.settings.steps[config_];
  // Most projects have no steps: no object is named for each File.
  std::unordered_map<std::string, const SourceFile*> objects;
  if (!steps.empty()) {
    for (const SourceFile& f : project_.files)
      objects.emplace(NormalizePath(InBuildDir(ObjectOf(f))), &f);
  }
  for (StepSpec& step : steps) {
    // A step belongs to no single File, and it is expanded with an empty source and object, so
    // these names are refused first.
    for (const std::string& name : PlaceholderNames(step.command)) {
      if (name == "Source" || name == "Object" || name == "Objects") {
        *error = step.where + ": error: a step's command has no $(" + name + ")";
        return false;
      }
    }
    for (const std::string& output : step.outputs) {
      // Outputs start from the project's directory and objects from the build directory; both are
      // made full and normalized, or one file under two spellings would not be noticed.
      auto object = objects.find(NormalizePath(JoinPath(project_.directory, output)));
      if (object == objects.end()) continue;
      *error = step.where + ": error: the step's output " + output + " is also the object of " +
               object->second->source;
      return false;
    }
    std::string command, why;
    if (!placeholders_->Expand(step.command, "", "", &command, &why)) {
      *error = step.where + ": error: " + why;
      return false;
    }
    step.command = command;
  }
  steps_.reset(new StepRunner(std::move(steps), project_.directory, log_, status_,
                              [this](const std::string& path, std::string* kept) {
                                // Asks removals() only when a step's file is to go, so loading the
                                // steps does not build that set.
                                return removals().Remove(path, kept);
                              }));
  return steps_->Order(error);
}

bool Session::RunSteps(int jobs) {
  if (steps_->Run(jobs, options_.explain)) return true;
  // When no step failed, the false result is passed on without this line.
  if (steps_->failed() > 0) status_.Line("orlixmake: build stopped: a step failed");
  return false;
}

bool Session::FinalCommand(const std::string& composed, const SourceFile* file,
                           std::string* command) {
  std::string error;
  if (commands_->Make(composed, file, file ? ForTools(ObjectOf(*file)) : "", command, &error))
    return true;
  // The mistake is printed here and remembered, so the caller needs only the false result.
  std::fprintf(stderr, "%s: error: %s\n", project_.path.c_str(), error.c_str());
  projectError_ = true;
  return false;
}

uint64_t Session::MadeFrom(const std::string& composed, const SourceFile& file) {
  return commands_->KeyOf(composed, file, madeSeed_);
}

void Session::NoteMade(const SourceFile& file, const MadeCommand& made) {
  // file must be an element of project_.files itself, not a copy: its index is worked out from its
  // address, to reach the same element for writing.
  SourceFile& kept = project_.files[static_cast<size_t>(&file - project_.files.data())];
  if (kept.made == made) return;
  kept.made = made;
  // Makes Close write the layout again even if the project came from a kept one; an unchanged
  // command returns above and causes no writing.
  madeNoted_ = true;
}

std::string Session::RunCommand(const std::string& composed, const SourceFile* file,
                                const std::string& command) {
  return commands_->Run(composed, file, command);
}

bool Session::ReadyToRun(const SourceFile* only) {
  std::vector<const Tool*> tools;
  for (const SourceFile& f : project_.files) {
    // only is compared by address, so it too must point into project_.files. Null stands for a
    // whole build, which needs the linker as well.
    if (!IsBuiltType(f.type) || (only != nullptr && only != &f)) continue;
    tools.push_back(tools_.ForType(f.type));
    if (IsCompiledType(f.type) && !tools_.launcher.text.empty()) tools.push_back(&tools_.launcher);
  }
  if (only == nullptr) tools.push_back(&tools_.linker);
  // A mistake is placed in the project's file, read from the build
  // directory; a build whose tools are all found looks at nothing.
  if (only != nullptr ||
      !std::all_of(tools.begin(), tools.end(), [](const Tool* tool) { return tool->found; }))
    Enter();
  std::vector<Problem> problems = MissingTools(project_, tools);
  // A build's sources are looked for as the plan is made.
  if (only != nullptr) {
    std::vector<Problem> missing = MissingSources(project_, {only});
    problems.insert(problems.end(), missing.begin(), missing.end());
  }
  return NoneOf(problems);
}

bool Session::NoneOf(const std::vector<Problem>& problems) {
  for (const Problem& p : problems) std::fprintf(stderr, "%s\n", Describe(p).c_str());
  // Once set it stays set, even if a later list is empty.
  projectError_ = projectError_ || !problems.empty();
  return problems.empty();
}

LogPlace Session::Place() const {
  return LogPlace{files_.log, files_.lock, project_.settings.buildDir,
                  OwnFileBound(project_.files.size())};
}

bool Session::Lock() { return TakeLock(false); }

// Without the lock the log is only read, so there is no waiting for another orlixmake.
bool Session::OpenLog(bool lock) {
  if (lock) return TakeLock(true);
  std::string error;
  if (log_.Read(Place(), &error)) return true;
  std::fprintf(stderr, "orlixmake: error: %s\n", error.c_str());
  return false;
}

bool Session::TakeLock(bool read) {
  // Signals are watched while a mode runs: each ends the wait at once.
  auto pause = [this] {
    const std::chrono::milliseconds tick(50);
    // The watcher's answer tells the log whether to give up waiting; with no watcher the wait goes
    // on, looking again every 50 milliseconds.
    if (interrupts_ != nullptr) return interrupts_->Pause(tick);
    std::this_thread::sleep_for(tick);
    return false;
  };
  const LogPlace place = Place();
  std::string error;
  const BuildLog::Opened opened = read ? log_.Open(place, SayWaiting, pause, &error)
                                       : log_.Lock(place.lock, SayWaiting, pause, &error);
  // An interrupted wait is no error, so nothing is printed; callers can tell it from a failure by
  // Interrupted.
  if (opened == BuildLog::Opened::kInterrupted) return false;
  if (opened == BuildLog::Opened::kOpened) return true;
  std::fprintf(stderr, "orlixmake: error: %s\n", error.c_str());
  return false;
}

bool Session::Interrupted() const { return interrupts_ != nullptr && interrupts_->interrupted(); }

void Session::Close() {
  std::string error;
  // checked_ is set only by a check in this run that found nothing, so a project vouched for by an
  // earlier note does not have it written again.
  if (checked_) {
    Enter();  // where the note lies
    if (!RememberChecked(files_.checked, config_, project_.read, project_.settings.digest, &error))
      std::fprintf(stderr, "orlixmake: warning: %s\n", error.c_str());
  }
  // A project read from its file and found without fault, now or before,
  // is kept laid out for the runs after this one, beside the note that
  // lets the layout be used.
  if ((checked_ || checkedBefore_) && !layoutForgotten_ && (project_.xml != nullptr || madeNoted_))
    KeepLayout(project_);
}

void Session::ForgetLayout() {
  // The qualified name reaches the free function, which this member hides. The flag then keeps
  // Close from writing the layout back.
  orlix::ForgetLayout(project_);
  layoutForgotten_ = true;
}

}  // namespace orlix
