#include "host/run.h"

#include <cstdio>
#include <map>
#include <unordered_map>

#include "depend/paths.h"
#include "host/cache_store.h"
#include "host/directories.h"
#include "host/host_files.h"
#include "host/layout_cache.h"
#include "host/own_file.h"
#include "host/path_names.h"
#include "host/project_check.h"
#include "platform/os.h"

namespace orlix {

namespace {

// An absolute directory with a trailing separator.
std::string AsDirectory(const std::string& dir, const std::string& from) {
  return AsDirectoryPath(dir.empty() || !os::IsAbsolutePath(dir) ? from + dir : dir);
}

// The directory the system reaches through dir, absolute: as far as it
// exists, resolved with every link followed, the rest as written, so that
// two spellings of one directory (through a link) compare equal before it
// is made.
std::string ReachedDirectory(const std::string& dir) {
  std::string at = NormalizePath(dir), rest, resolved;
  while (at.size() > 1 && os::IsDirSeparator(at.back())) at.pop_back();
  while (!ResolveDirectory(at, &resolved)) {
    const size_t start = NameStart(at);
    if (start <= 1) return PathKey(AsDirectoryPath(NormalizePath(dir)));
    rest = at.substr(start - 1) + rest;
    at.resize(start - 1);
  }
  return PathKey(AsDirectoryPath(resolved + rest));
}

}  // namespace

Run::~Run() = default;

std::unique_ptr<Run> Run::Open(const Workspace& workspace, const std::vector<size_t>& chosen,
                               const Options& options, const SlotPlan& slots, std::string* error,
                               int* exitCode) {
  std::unique_ptr<Run> run(new Run(options));
  run->slots_ = slots;
  run->alone_ = workspace.path.empty();
  run->startDir_ = AsDirectory(os::CurrentDir(), "");
  run->ownDir_ = options.buildDir.empty() ? workspace.directory
                                          : AsDirectory(options.buildDir, run->startDir_);
  *exitCode = kExitFailed;
  run->engine_ = Engine::Open(slots.jobs, options.failureLimit, &run->messages_, error);
  if (run->engine_ == nullptr) return nullptr;
  std::map<size_t, size_t> sessionOf;         // a project of the workspace: its session
  // A configuration's directory as the system reaches it: its session, and
  // the directory as that session names it. Two that reach one would take
  // its lock twice, and the second would wait for the first for ever.
  std::map<std::string, std::pair<size_t, std::string>> byDirectory;
  for (size_t p : chosen) {
    const WorkspaceProject& project = workspace.projects[p];
    if (!run->OpenSession(project, error, exitCode)) return nullptr;
    const Session& session = *run->sessions_.back();
    const std::string directory = NormalizePath(session.InBuildDir(session.config()));
    auto [other, fresh] = byDirectory.emplace(ReachedDirectory(directory),
                                              std::make_pair(run->sessions_.size() - 1, directory));
    if (!fresh) {
      const auto& [firstSession, firstDirectory] = other->second;
      const WorkspaceProject& first = workspace.projects[chosen[firstSession]];
      const std::string through =
          firstDirectory != directory ? ", through a link to " + firstDirectory : "";
      *error = project.where + ": error: " + project.name + " builds in the directory of " +
               first.name + "'s configuration " + run->sessions_[firstSession]->config() + " (" +
               directory + through +
               "), which would mix their logs and objects (give one a BuildDir)";
      *exitCode = kExitUsage;
      return nullptr;
    }
    sessionOf[p] = run->sessions_.size() - 1;
    std::vector<size_t> dependsOn;
    for (size_t d : project.dependsOn) dependsOn.push_back(sessionOf.at(d));
    run->dependsOn_.push_back(dependsOn);
  }
  run->ShowPaths(workspace, chosen);
  return run;
}

bool Run::OpenSession(const WorkspaceProject& project, std::string* error, int* exitCode) {
  *exitCode = kExitUsage;
  Options options = options_;
  if (!project.configuration.empty()) options.configuration = project.configuration;
  // What the command line gives the project file: the variables' values,
  // and the build directory, each project of a workspace in one of its own.
  RunSettings settings;
  settings.overrides = options.variables;
  if (!options.buildDir.empty())
    settings.buildDir =
        alone_ ? (os::IsAbsolutePath(options.buildDir) ? "" : startDir_) + options.buildDir
               : ownDir_ + project.name;
  std::unique_ptr<Session> session;
  // A project laid out from what an earlier run kept holds no file to check:
  // when its configuration was not found without fault before, it is read
  // from its file after all.
  for (const bool kept : {true, false}) {
    // Read again from where it was read first, its warnings said then.
    if (!kept) EnterDirectory(startDir_);
    if (!LoadProject(project.path, settings, kept, error)) return false;
    ProjectFile& file = *projects_.back();
    // Every call resolves the project's relative paths against its build
    // directory, where the configurations' directories are.
    if (!EnterBuildDirectory(&file, error)) {
      *error = "orlixmake: error: " + *error;
      return false;
    }
    session = Session::Open(file, options, *engine_, status_, messages_, error, exitCode);
    if (session != nullptr || !error->empty()) break;
    projects_.pop_back();
  }
  if (session == nullptr) return false;
  sessions_.push_back(std::move(session));
  return true;
}

bool Run::LoadProject(const std::string& path, const RunSettings& settings, bool kept,
                      std::string* error) {
  projects_.emplace_back(new ProjectFile);
  if (!kept || !LoadKeptLayout(path, settings, projects_.back().get())) {
    projects_.back().reset(new ProjectFile);
    if (!LoadProjectFile(path, projects_.back().get(), error, settings)) return false;
  }
  if (!kept) return true;
  const ProjectFile& file = *projects_.back();
  for (const Problem& warning : file.warnings)
    std::fprintf(stderr, "%s\n", Describe(warning).c_str());
  if (options_.verbose) {
    for (const std::string& name : file.settings.unsetEnvironment)
      std::fprintf(stderr, "orlixmake: $(env:%s) is not set, so it is empty\n", name.c_str());
  }
  return true;
}

void Run::ShowPaths(const Workspace& workspace, const std::vector<size_t>& chosen) {
  // A source is shown after its project's name where two projects compile
  // it, or have a File that is shown by the same path.
  if (sessions_.size() == 1) {
    sessions_.front()->ShowFrom(workspace.directory, workspace.projects[chosen.front()].name, {});
    return;
  }
  struct Shown {
    size_t first;  // the first session with a File shown so
    bool shared;   // another session has one too
  };
  size_t fileCount = 0;
  for (const auto& session : sessions_) fileCount += session->project().files.size();
  std::unordered_map<std::string, Shown> byShown;
  byShown.reserve(fileCount);
  std::vector<std::vector<const Shown*>> shownOf(sessions_.size());
  for (size_t s = 0; s < sessions_.size(); ++s) {
    Session& session = *sessions_[s];
    session.ShowFrom(workspace.directory, workspace.projects[chosen[s]].name, {});
    for (const SourceFile& f : session.project().files) {
      auto [shown, fresh] =
          byShown.try_emplace(NormalizePath(session.Shown(f.source)), Shown{s, false});
      if (!fresh && shown->second.first != s) shown->second.shared = true;
      shownOf[s].push_back(&shown->second);  // a map's elements stay where they are
    }
  }
  for (size_t s = 0; s < sessions_.size(); ++s) {
    std::vector<std::string> shared;
    const std::vector<SourceFile>& files = sessions_[s]->project().files;
    for (size_t f = 0; f < files.size(); ++f) {
      if (shownOf[s][f]->shared) shared.push_back(files[f].source);
    }
    sessions_[s]->ShowFrom(workspace.directory, workspace.projects[chosen[s]].name, shared);
  }
}

std::string Run::CacheDirectory() const {
  // A project's own, named as its messages name it: from its build
  // directory, the current one while the run works on it.
  if (sessions_.size() == 1) return sessions_.front()->config();
  return ownDir_.substr(0, ownDir_.size() - 1);
}

std::string Run::DatabaseDirectory() const {
  return sessions_.size() == 1 ? sessions_.front()->project().settings.buildDir : ownDir_;
}

bool Run::LoadCache() {
  size_t files = 0;
  for (const auto& session : sessions_) files += session->project().files.size();
  std::string error;
  sessions_.front()->Enter();
  if (!cache_.Load(engine_->extension(), CacheDirectory(), OwnFileBound(files), &error)) {
    std::fprintf(stderr, "orlixmake: error: %s\n", error.c_str());
    return false;
  }
  for (const auto& session : sessions_) session->log().UseIndex(cache_.IndexOf(LogKey(*session)));
  return true;
}

std::string Run::LogKey(const Session& session) {
  return NormalizePath(session.InBuildDir(session.files().log));
}

void Run::Close() {
  std::vector<std::pair<std::string, std::string>> logs;
  for (const auto& session : sessions_) {
    const std::string key = LogKey(*session);
    logs.emplace_back(key, session->log().IndexBytes(key));
  }
  sessions_.front()->Enter();
  cache_.Save(engine_->extension(), CacheDirectory(), logs);
  for (const auto& session : sessions_) session->Close();
}

void Run::set_interrupts(InterruptWatcher* interrupts) {
  for (const auto& session : sessions_) session->set_interrupts(interrupts);
}

bool Run::ProjectError() const {
  for (const auto& session : sessions_) {
    if (session->projectError()) return true;
  }
  return false;
}

}  // namespace orlix
