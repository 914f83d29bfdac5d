#include "host/modes.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "host/builder.h"
#include "host/cache_store.h"
#include "host/compile_database.h"
#include "host/directories.h"
#include "host/host_files.h"
#include "host/inspect.h"
#include "host/interrupt.h"
#include "host/link.h"
#include "host/named_files.h"
#include "host/outputs.h"
#include "host/planner.h"
#include "host/project_check.h"
#include "host/slot_sharing.h"
#include "runner/single_cmder.h"

namespace orlix {

namespace {

// Makes the directories of the sessions' objects, takes their logs'
// locks, then reads the cache and their logs, runs their steps, stepJobs
// at once, and compacts their logs.
bool PrepareToBuild(Run& run, const std::vector<Session*>& sessions, int stepJobs) {
  std::string error;
  // Locks taken in one order by every run, so that two workspaces that
  // share projects never wait for each other in a circle; each in its
  // configuration's directory, made first.
  std::vector<Session*> byLog = sessions;
  std::sort(byLog.begin(), byLog.end(), [](const Session* a, const Session* b) {
    return a->InBuildDir(a->files().log) < b->InBuildDir(b->files().log);
  });
  for (Session* session : byLog) {
    session->Enter();
    if (!MakeObjectDirectories(session->project(), session->config(), &error)) {
      std::fprintf(stderr, "orlixmake: error: %s\n", error.c_str());
      return false;
    }
    if (!session->Lock()) return false;
  }
  // Read under the locks: a run that waited for another decides from the
  // records that run left, not from those of the run before it, and keeps
  // them rather than writing older ones over them.
  if (!run.LoadCache()) return false;
  for (Session* session : byLog) {
    session->Enter();
    if (!session->OpenLog(true)) return false;
  }
  for (Session* session : sessions) {
    session->Enter();
    if (!session->RunSteps(stepJobs)) return false;
    session->log().Compact();
  }
  return true;
}

std::vector<Session*> SessionsOf(const Run& run) {
  std::vector<Session*> sessions;
  for (const auto& session : run.sessions()) sessions.push_back(session.get());
  return sessions;
}

int ToolBuild(Run& run, bool rebuild, BuildCounts* counts) {
  bool ready = true;
  for (Session* session : SessionsOf(run)) ready = session->ReadyToRun(nullptr) && ready;
  if (!ready) return kExitUsage;
  SlotSharing slots(run.slots(), run.engine(), run.status());
  if (!PrepareToBuild(run, SessionsOf(run), slots.stepJobs())) return kExitFailed;
  const size_t count = run.sessions().size();
  std::vector<Plan> plans(count);
  Progress progress;
  LinkJudging links;
  std::vector<std::unique_ptr<Builder>> builders;
  std::vector<std::unique_ptr<Planner>> planners;
  for (size_t s = 0; s < count; ++s) {
    Session& session = *run.sessions()[s];
    builders.emplace_back(new Builder(session, &plans[s], &progress));
    planners.emplace_back(
        new Planner(session, run.options().explain, &plans[s], builders.back().get(), &links));
    progress.plans.push_back(&plans[s]);
  }
  // One build: every step of every project is judged into the plans
  // before the first runs.
  slots.Open();
  const bool done = run.engine().Build(BuildCalls(run, rebuild, planners), run.ownDir());
  for (size_t s = 0; s < count; ++s) {
    counts->Add(builders[s]->counts());
    counts->made += run.sessions()[s]->steps().ran();
  }
  counts->total = progress.total;
  if (run.ProjectError()) return kExitUsage;
  if (done) return kExitSuccess;
  run.status().Line("orlixmake: error: the library could not carry out the build (out of memory?)");
  return kExitFailed;
}

// The one File that the command line's compile names; null, after saying
// why, when it names none or several.
const NamedFile* TheFileToCompile(Run& run, std::vector<NamedFile>* named) {
  const std::string& name = run.options().files.front();
  *named = FilesNamed(run, name);
  if (named->empty()) return nullptr;
  if (named->size() > 1) {
    std::string projects;
    for (const NamedFile& n : *named)
      projects += (projects.empty() ? "" : " and ") + n.session->name();
    std::fprintf(stderr, "orlixmake: error: %s is a File of %s: name one, as %s:%s\n", name.c_str(),
                 projects.c_str(), named->front().session->name().c_str(), name.c_str());
    return nullptr;
  }
  return &named->front();
}

int ToolCompile(Run& run, BuildCounts* counts) {
  std::vector<NamedFile> named;
  const NamedFile* target = TheFileToCompile(run, &named);
  if (target == nullptr) return kExitUsage;
  Session& session = *target->session;
  session.Enter();
  const SourceFile& file = *target->file;
  if (!IsCompiledType(file.type)) {
    std::fprintf(stderr,
                 "orlixmake: error: %s has FileType %d; only C and C++ sources compile alone\n",
                 session.Shown(file.source).c_str(), file.type);
    return kExitUsage;
  }
  if (!session.ReadyToRun(&file)) return kExitUsage;
  SlotSharing slots(run.slots(), run.engine(), run.status());
  if (!PrepareToBuild(run, {&session}, slots.stepJobs())) return kExitFailed;
  slots.Open();
  Progress progress;
  Builder builder(session, nullptr, &progress);
  const bool done =
      run.engine().CompileFile(session.record(), session.config(), file.node, &builder);
  *counts = builder.counts();
  counts->total = progress.total;
  counts->made = session.steps().ran();
  if (done) return kExitSuccess;
  run.status().Line("orlixmake: error: the library could not compile " +
                    session.Shown(file.source));
  return kExitFailed;
}

// Removes what the log records of this project, as long as each output
// is still as the log says it was made; *kept lists the rest, and why.
int RemoveLogged(Session& session, std::vector<std::string>* kept) {
  int removed = 0;
  for (const auto& entry : session.log().entries()) {
    OutputIdentity now;
    if (!IdentityOf(session.InBuildDir(entry.first), &now)) continue;  // gone already
    std::string why = "changed since orlixmake made it";
    if (now == entry.second.identity && session.removals().Remove(entry.first, &why)) {
      ++removed;
      RemoveEmptyDirectories(entry.first, session.config());
    } else if (!why.empty()) {
      kept->push_back(entry.first + ": " + why);
    }
  }
  return removed;
}

// Cleans session, whose log is open with its lock.
int CleanSession(Session& session) {
  std::vector<std::string> kept;
  const int removed = RemoveLogged(session, &kept);
  // What orlixmake keeps for itself goes too; the lock stays, as another
  // run may be waiting on it.
  RemoveOwnFile(session.files().checked, kCheckedNoteFormat);
  session.ForgetLayout();
  session.removals().Remove(session.files().linkRead);
  const std::string config = session.Shown(session.config());
  if (!session.log().Clear()) {
    std::fprintf(stderr, "orlixmake: error: cannot remove the build log in %s/\n", config.c_str());
    return kExitFailed;
  }
  for (const std::string& k : kept) std::printf("orlixmake: kept %s\n", k.c_str());
  std::printf("orlixmake: removed %d files of %s\n", removed, config.c_str());
  return kExitSuccess;
}

int ToolClean(Run& run) {
  std::vector<Session*> logged;
  for (Session* session : SessionsOf(run)) {
    session->Enter();
    std::error_code failure;
    if (!std::filesystem::exists(std::filesystem::symlink_status(session->files().log, failure))) {
      std::printf("orlixmake: nothing to clean: there is no build log in %s/\n",
                  session->Shown(session->config()).c_str());
      continue;
    }
    if (!session->Lock()) return kExitFailed;
    logged.push_back(session);
  }
  if (logged.empty()) return kExitSuccess;
  if (!run.LoadCache()) return kExitFailed;
  for (Session* session : logged) {
    session->Enter();
    if (!session->OpenLog(true)) return kExitFailed;
  }
  // The links' outputs, as the projects say them now, are among what may go.
  std::vector<Plan> plans;
  MakePlans(run, {true, false}, &plans);
  run.sessions().front()->Enter();
  RemoveDependencyCache(run.CacheDirectory());
  int code = kExitSuccess;
  for (Session* session : logged) {
    session->Enter();
    if (CleanSession(*session) != kExitSuccess) code = kExitFailed;
  }
  return code;
}

// The mode's work while signals are watched.
int RunWatched(Run& run, BuildCounts* counts) {
  switch (run.options().mode) {
    case Mode::kBuild:
    case Mode::kRebuild:
      return ToolBuild(run, run.options().mode == Mode::kRebuild, counts);
    case Mode::kCompile:
      return ToolCompile(run, counts);
    case Mode::kCheck:
      return ToolCheck(run);
    case Mode::kClean:
      return ToolClean(run);
    default:
      return ToolExplain(run);
  }
}

int Summarize(Run& run, const BuildCounts& counts, double seconds) {
  run.messages().Tell(run.status(), run.options().verbose, counts.worked());
  for (const std::string& line :
       SummaryLines(counts, seconds, run.options().mode == Mode::kCompile))
    run.status().Line(line);
  return counts.failed > 0 ? kExitFailed : kExitSuccess;
}

}  // namespace

int RunMode(Run& run) {
  const Mode mode = run.options().mode;
  if (mode == Mode::kCommands) return ToolCommands(run);
  // While the process has one thread (the watcher starts another), for its
  // tools, for each project's log and lock, which the build opens, and for
  // as much again as a build holds beside its runs: the library's pool makes
  // its own room when it grows, after the watcher started, counted from what
  // is open then (the logs, the locks, the job slots' pipe), and must find
  // it made.
  CSingleCmder::MakeRoomFor(static_cast<size_t>(run.slots().jobs),
                            2 * run.sessions().size() + CSingleCmder::kHeldBesideRuns);
  InterruptWatcher watcher([&run] {
    for (const auto& session : run.sessions()) session->steps().Terminate();
    run.engine().Abort();
  });
  run.set_interrupts(&watcher);
  const auto start = std::chrono::steady_clock::now();
  BuildCounts counts;
  const int code = RunWatched(run, &counts);
  watcher.Stop();
  run.set_interrupts(nullptr);
  run.status().Finish();
  if (mode != Mode::kClean) run.Close();  // clean leaves nothing of orlixmake's
  if (watcher.interrupted()) {
    std::printf("orlixmake: %s\n", watcher.Description().c_str());
    return 128 + watcher.signal();
  }
  if (run.ProjectError()) return kExitUsage;
  const bool builds = mode == Mode::kBuild || mode == Mode::kRebuild || mode == Mode::kCompile;
  if (code != kExitSuccess || !builds) return code;
  return Summarize(run, counts,
                   std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace orlix
