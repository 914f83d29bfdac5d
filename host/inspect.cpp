#include "host/inspect.h"

#include <cstdio>
#include <string>
#include <unordered_set>

#include "host/compile_database.h"
#include "host/named_files.h"
#include "host/planner.h"

namespace orlix {

namespace {

// Also serves a failed ReadLogs: a fault in the project gives the usage code, anything else the
// plain failure code.
int PlanFailed(const Run& run) { return run.ProjectError() ? kExitUsage : kExitFailed; }

// Reads the cache, then every project's log, without their locks.
bool ReadLogs(Run& run) {
  if (!run.LoadCache()) return false;
  for (const auto& session : run.sessions()) {
    session->Enter();
    if (!session->OpenLog(false)) return false;
  }
  return true;
}

// The steps of session that would run, each printed as its label; how
// many.
int PrintStepsToRun(Session& session) {
  int printed = 0;
  StepRunner& steps = session.steps();
  for (size_t s = 0; s < steps.steps().size(); ++s) {
    // An empty reason is how WhyRun says that the step would not run.
    if (steps.WhyRun(s).empty()) continue;
    std::printf("%s\n", steps.Label(s).c_str());
    ++printed;
  }
  return printed;
}

// The Files that explain was asked about, when it was asked about some;
// false, after saying so, for a name that names none.
bool AskedFiles(Run& run, std::unordered_set<const SourceFile*>* asked) {
  for (const std::string& name : run.options().files) {
    const std::vector<NamedFile> named = FilesNamed(run, name);
    // An unknown name must fail rather than be skipped: an empty set means to Explain that nothing
    // was asked for, and it would report on everything.
    if (named.empty()) return false;
    for (const NamedFile& n : named) asked->insert(n.file);
  }
  return true;
}

// Says why each step of session's plan that runs would run (only those
// asked about, when some are); how many.
int Explain(Session& session, const Plan& plan,
            const std::unordered_set<const SourceFile*>& asked) {
  int explained = 0;
  StepRunner& steps = session.steps();
  // Steps are not Files and cannot be asked about by name, so the loop is passed over as soon as
  // asked holds one.
  for (size_t s = 0; s < steps.steps().size() && asked.empty(); ++s) {
    const std::string why = steps.WhyRun(s);
    if (why.empty()) continue;
    std::printf("%s: runs, since %s\n", steps.Label(s).c_str(), why.c_str());
    ++explained;
  }
  for (const PlannedStep& step : plan.files) {
    if (!asked.empty() && asked.count(step.file) == 0) continue;
    const std::string shown = session.Shown(step.file->source);
    if (step.runs()) {
      // One line for each reason, but the file counts once: three reasons print three lines and
      // add 1 to explained.
      for (const std::string& why : step.why) std::printf("%s: %s\n", shown.c_str(), why.c_str());
      ++explained;
    } else if (!asked.empty()) {
      // Not counted in explained, so ToolExplain still ends with "no work to do" when nothing else
      // would run.
      std::printf("%s: up to date\n", shown.c_str());
    }
  }
  if (plan.linkRuns) {
    for (const std::string& why : plan.link.why)
      std::printf("link %s: %s\n", session.Shown(plan.link.output).c_str(), why.c_str());
    ++explained;
  }
  return explained;
}

}  // namespace

int ToolCheck(Run& run) {
  std::vector<Plan> plans;
  if (!ReadLogs(run) || !MakePlans(run, {}, &plans)) return PlanFailed(run);
  int outOfDate = 0;
  size_t all = 0;
  for (size_t s = 0; s < plans.size(); ++s) {
    Session& session = *run.sessions()[s];
    session.Enter();
    outOfDate += PrintStepsToRun(session);
    for (const PlannedStep& step : plans[s].files) {
      if (!step.runs()) continue;
      std::printf("%s\n", session.Shown(step.file->source).c_str());
      ++outOfDate;
    }
    // The link is a step like the others: a missing or stale program is
    // out of date whatever its objects are.
    if (plans[s].linkRuns) {
      std::printf("%s\n", session.LinkLabel(plans[s].link.output).c_str());
      ++outOfDate;
    }
    all += plans[s].files.size() + session.steps().steps().size() + (plans[s].hasLink ? 1 : 0);
  }
  run.messages().Tell(run.status(), run.options().verbose, outOfDate > 0);
  std::printf("orlixmake: %d of %zu files out of date\n", outOfDate, all);
  return outOfDate > 0 ? kExitFailed : kExitSuccess;
}

int ToolExplain(Run& run) {
  std::unordered_set<const SourceFile*> asked;
  // Names are settled before any log or plan, so a wrong one ends the run early.
  if (!AskedFiles(run, &asked)) return kExitUsage;
  std::vector<Plan> plans;
  if (!ReadLogs(run) || !MakePlans(run, {false, true}, &plans)) return PlanFailed(run);
  int explained = 0;
  for (size_t s = 0; s < plans.size(); ++s) {
    run.sessions()[s]->Enter();
    explained += Explain(*run.sessions()[s], plans[s], asked);
  }
  run.messages().Tell(run.status(), true, true);  // explain says everything it was told
  if (explained == 0) std::printf("orlixmake: no work to do\n");
  return kExitSuccess;
}

int ToolCommands(Run& run) {
  std::vector<Plan> plans;
  if (!MakePlans(run, {true, false}, &plans)) return PlanFailed(run);
  std::vector<CompileDatabaseEntry> entries;
  std::vector<std::string> shown;  // each entry's File, as messages name it
  for (size_t s = 0; s < plans.size(); ++s) {
    Session& session = *run.sessions()[s];
    for (const StepSpec& step : session.steps().steps()) std::printf("%s\n", step.command.c_str());
    const std::string& project = session.project().directory;
    const std::string directory = project.substr(0, project.size() - 1);
    for (const PlannedStep& step : plans[s].files) {
      std::printf("%s\n", step.command.c_str());
      entries.push_back({directory, step.command, step.file->source});
      shown.push_back(session.Shown(step.file->source));
    }
    if (plans[s].hasLink) std::printf("%s\n", plans[s].link.command.c_str());
  }
  if (!run.options().compileDatabase) return kExitSuccess;
  std::string path = run.DatabaseDirectory() + "compile_commands.json", error;
  std::vector<LeftOutEntry> leftOut;
  if (!WriteCompileDatabase(path, entries, &leftOut, &error)) {
    std::fprintf(stderr, "orlixmake: error: %s\n", error.c_str());
    return kExitFailed;
  }
  for (const LeftOutEntry& left : leftOut)
    std::fprintf(stderr,
                 "orlixmake: warning: compile_commands.json leaves out %s: its %s is not UTF-8, "
                 "which JSON must be\n",
                 shown[left.entry].c_str(), left.text);
  std::printf("orlixmake: wrote %s (%zu entries)\n", path.c_str(), entries.size() - leftOut.size());
  return kExitSuccess;
}

}  // namespace orlix
