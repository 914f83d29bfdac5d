#include "host/modes.h"

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/builder.h"
#include "host/cache_store.h"
#include "host/compile_database.h"
#include "host/directories.h"
#include "host/host_files.h"
#include "host/interrupt.h"
#include "host/link.h"
#include "host/outputs.h"
#include "host/planner.h"
#include "host/project_check.h"

namespace orlix {

namespace {

// Whether a name given on the command line names file's source: "./src/a.c"
// and "src/../src/a.c" name "src/a.c".
bool NamesSource(const std::string& wanted, const SourceFile& file) {
  return std::filesystem::path(wanted).lexically_normal() ==
         std::filesystem::path(file.source).lexically_normal();
}

bool PrepareToBuild(Session& session) {
  std::string error;
  if (!MakeObjectDirectories(session.project(), session.config(), &error)) {
    std::fprintf(stderr, "orlixmake: error: %s\n", error.c_str());
    return false;
  }
  return session.OpenLog(true) && session.RunSteps();
}

int PlanFailed(const Session& session) { return session.projectError() ? kExitUsage : kExitFailed; }

int ToolBuild(Session& session, bool rebuild, BuildCounts* counts) {
  if (!session.ReadyToRun(nullptr)) return kExitUsage;
  if (!PrepareToBuild(session)) return kExitFailed;
  session.log().Compact();
  // One BuildAll: every step is judged into the plan before the first runs.
  Plan plan;
  Builder builder(session, &plan);
  Planner planner(session, session.options().explain, &plan, &builder);
  const bool done = session.engine().BuildAll(session.config(), rebuild, &planner, &planner);
  *counts = builder.counts();
  counts->made = session.steps().ran();
  if (session.projectError()) return kExitUsage;
  if (done) return kExitSuccess;
  session.status().Line(
      "orlixmake: error: the library could not carry out the build (out of memory?)");
  return kExitFailed;
}

// The File that name names, or null after saying there is none and which
// is nearest.
const SourceFile* NamedFile(Session& session, const std::string& name) {
  std::vector<std::string> sources;
  for (const SourceFile& f : session.project().files) {
    if (NamesSource(name, f)) return &f;
    sources.push_back(f.source);
  }
  const std::string nearest = Nearest(name, sources);
  std::fprintf(stderr, "orlixmake: error: no File named %s in %s%s\n", name.c_str(),
               session.project().path.c_str(),
               nearest.empty() ? "" : ("; did you mean " + nearest + "?").c_str());
  return nullptr;
}

int ToolCompile(Session& session, BuildCounts* counts) {
  const SourceFile* target = NamedFile(session, session.options().files.front());
  if (target == nullptr) return kExitUsage;
  if (!IsCompiledType(target->type)) {
    std::fprintf(stderr,
                 "orlixmake: error: %s has FileType %d; only C and C++ sources compile alone\n",
                 target->source.c_str(), target->type);
    return kExitUsage;
  }
  if (!session.ReadyToRun(target)) return kExitUsage;
  if (!PrepareToBuild(session)) return kExitFailed;
  Builder builder(session, nullptr);
  const bool done = session.engine().CompileFile(session.config(), target->node, &builder);
  *counts = builder.counts();
  counts->made = session.steps().ran();
  if (done) return kExitSuccess;
  session.status().Line("orlixmake: error: the library could not compile " + target->source);
  return kExitFailed;
}

int ToolCheck(Session& session) {
  Plan plan;
  if (!session.OpenLog(false) || !MakePlan(session, {}, &plan)) return PlanFailed(session);
  int outOfDate = 0;
  StepRunner& steps = session.steps();
  for (size_t s = 0; s < steps.steps().size(); ++s) {
    if (steps.WhyRun(s).empty()) continue;
    std::printf("%s\n", steps.Label(s).c_str());
    ++outOfDate;
  }
  for (const PlannedStep& step : plan.files) {
    if (!step.runs()) continue;
    std::printf("%s\n", step.file->source.c_str());
    ++outOfDate;
  }
  session.messages().Tell(session.status(), session.options().verbose, outOfDate > 0);
  std::printf("orlixmake: %d of %zu files out of date\n", outOfDate,
              plan.files.size() + steps.steps().size());
  return outOfDate > 0 ? kExitFailed : kExitSuccess;
}

// Whether file is one that explain was asked about.
bool Asked(const Options& options, const SourceFile& file) {
  bool named = options.files.empty();
  for (const std::string& wanted : options.files) named = named || NamesSource(wanted, file);
  return named;
}

int ToolExplain(Session& session) {
  for (const std::string& name : session.options().files) {
    if (NamedFile(session, name) == nullptr) return kExitUsage;
  }
  Plan plan;
  if (!session.OpenLog(false) || !MakePlan(session, {false, true}, &plan))
    return PlanFailed(session);
  const Options& options = session.options();
  int explained = 0;
  StepRunner& steps = session.steps();
  for (size_t s = 0; s < steps.steps().size() && options.files.empty(); ++s) {
    const std::string why = steps.WhyRun(s);
    if (why.empty()) continue;
    std::printf("%s: runs, since %s\n", steps.Label(s).c_str(), why.c_str());
    ++explained;
  }
  for (const PlannedStep& step : plan.files) {
    if (!Asked(options, *step.file)) continue;
    if (step.runs()) {
      for (const std::string& why : step.why)
        std::printf("%s: %s\n", step.file->source.c_str(), why.c_str());
      ++explained;
    } else if (!options.files.empty()) {
      std::printf("%s: up to date\n", step.file->source.c_str());
    }
  }
  if (plan.linkRuns) {
    for (const std::string& why : plan.link.why)
      std::printf("link %s: %s\n", plan.link.output.c_str(), why.c_str());
  }
  session.messages().Tell(session.status(), true, true);  // explain says everything it was told
  if (explained == 0 && !plan.linkRuns) std::printf("orlixmake: no work to do\n");
  return kExitSuccess;
}

int ToolCommands(Session& session) {
  Plan plan;
  if (!MakePlan(session, {true, false}, &plan)) return PlanFailed(session);
  for (const StepSpec& step : session.steps().steps()) std::printf("%s\n", step.command.c_str());
  std::vector<CompileDatabaseEntry> entries;
  const std::string& project = session.project().directory;
  const std::string directory = project.substr(0, project.size() - 1);
  for (const PlannedStep& step : plan.files) {
    std::printf("%s\n", step.command.c_str());
    entries.push_back({directory, step.command, step.file->source});
  }
  if (plan.hasLink) std::printf("%s\n", plan.link.command.c_str());
  if (!session.options().compileDatabase) return kExitSuccess;
  std::string path = session.project().settings.buildDir + "compile_commands.json", error;
  if (!WriteCompileDatabase(path, entries, &error)) {
    std::fprintf(stderr, "orlixmake: error: %s\n", error.c_str());
    return kExitFailed;
  }
  std::printf("orlixmake: wrote %s (%zu entries)\n", path.c_str(), entries.size());
  return kExitSuccess;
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

int ToolClean(Session& session) {
  const std::string& config = session.config();
  std::error_code failure;
  if (!std::filesystem::exists(std::filesystem::symlink_status(session.files().log, failure))) {
    std::printf("orlixmake: nothing to clean: there is no build log in %s/\n", config.c_str());
    return kExitSuccess;
  }
  if (!session.OpenLog(true)) return kExitFailed;
  // The link's outputs, as the project says them now, are among what may go.
  Plan plan;
  MakePlan(session, {true, false}, &plan);
  std::vector<std::string> kept;
  const int removed = RemoveLogged(session, &kept);
  // What orlixmake keeps for itself goes too; the lock stays, as another
  // run may be waiting on it.
  RemoveDependencyCache(config);
  RemoveOwnFile(session.files().checked, kCheckedNoteFormat);
  session.removals().Remove(session.files().linkRead);
  if (!session.log().Clear()) {
    std::fprintf(stderr, "orlixmake: error: cannot remove the build log in %s/\n", config.c_str());
    return kExitFailed;
  }
  for (const std::string& k : kept) std::printf("orlixmake: kept %s\n", k.c_str());
  std::printf("orlixmake: removed %d files of %s\n", removed, config.c_str());
  return kExitSuccess;
}

// The mode's work while signals are watched.
int RunWatched(Session& session, BuildCounts* counts) {
  switch (session.options().mode) {
    case Mode::kBuild:
    case Mode::kRebuild:
      return ToolBuild(session, session.options().mode == Mode::kRebuild, counts);
    case Mode::kCompile:
      return ToolCompile(session, counts);
    case Mode::kCheck:
      return ToolCheck(session);
    case Mode::kClean:
      return ToolClean(session);
    default:
      return ToolExplain(session);
  }
}

int Summarize(Session& session, const BuildCounts& counts, double seconds) {
  session.messages().Tell(session.status(), session.options().verbose, counts.worked());
  for (const std::string& line :
       SummaryLines(counts, seconds, session.options().mode == Mode::kCompile))
    session.status().Line(line);
  return counts.failed > 0 ? kExitFailed : kExitSuccess;
}

// How orlixmake says that signal ended it.
std::string EndedBy(int signal) {
  static const struct {
    int signal;
    const char* words;
  } kSaid[] = {{SIGINT, "interrupted (Ctrl-C)"},
               {SIGTERM, "terminated (SIGTERM)"},
               {SIGHUP, "hung up (SIGHUP)"},
               {SIGQUIT, "quit (SIGQUIT)"},
               {SIGPIPE, "its output closed (SIGPIPE)"},
               {SIGALRM, "timed out (SIGALRM)"},
               {SIGUSR1, "stopped (SIGUSR1)"},
               {SIGUSR2, "stopped (SIGUSR2)"}};
  for (const auto& said : kSaid) {
    if (said.signal == signal) return said.words;
  }
  return "ended by signal " + std::to_string(signal);
}

}  // namespace

int RunMode(Session& session) {
  const Mode mode = session.options().mode;
  if (mode == Mode::kCommands) return ToolCommands(session);
  InterruptWatcher watcher([&session] {
    session.steps().Terminate();
    session.engine().Abort();
  });
  session.set_interrupts(&watcher);
  const auto start = std::chrono::steady_clock::now();
  BuildCounts counts;
  const int code = RunWatched(session, &counts);
  watcher.Stop();
  session.set_interrupts(nullptr);
  session.status().Finish();
  if (mode != Mode::kClean) session.Close();  // clean leaves nothing of orlixmake's
  if (watcher.interrupted()) {
    std::printf("orlixmake: %s\n", EndedBy(watcher.signal()).c_str());
    return 128 + watcher.signal();
  }
  if (session.projectError()) return kExitUsage;
  const bool builds = mode == Mode::kBuild || mode == Mode::kRebuild || mode == Mode::kCompile;
  if (code != kExitSuccess || !builds) return code;
  return Summarize(session, counts,
                   std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace orlix
