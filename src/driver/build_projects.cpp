#include "driver/build_projects.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>

#include "commands/files.h"
#include "depend/cache_file.h"
#include "driver/dependency_order.h"
#include "driver/job_scheduler.h"
#include "driver/project_steps.h"
#include "driver/saved_directory.h"

namespace orlix {

namespace {

// Where a project's link stands.
enum class LinkState {
  kWaiting,   // not handed on yet
  kRunning,   // its tool runs
  kDone,      // ended with exit code 0, or handed on without running
  kFailed,    // its tool failed
  kHeldBack,  // never handed on: a project it depends on failed or was held back
};

// One project of the run: its steps, and how far they have come.
class ProjectRun : public StepListener {
 public:
  explicit ProjectRun(const ProjectBuild& build)
      : build_(build),
        steps_(build.context, build.configuration, build.rebuildAll, build.directory),
        link_(build.context.root) {}

  const ProjectBuild& build() const { return build_; }
  ProjectSteps& steps() { return steps_; }
  std::deque<Step>& files() { return files_; }
  Step& link() { return link_; }
  LinkState linkState() const { return linkState_; }
  void HoldBackLink() { linkState_ = LinkState::kHeldBack; }

  // Whether the links of the projects that depend on this one must not be
  // handed on.
  bool HoldsBack() const {
    return failed_ || linkState_ == LinkState::kFailed || linkState_ == LinkState::kHeldBack;
  }
  // Whether the link may be handed on as far as this project's own
  // compiles go: every one handed on and ended.
  bool CompilesEnded() const { return handedOn_ == files_.size() && compilesRunning_ == 0; }
  // The next compile to hand on; null when every one was.
  Step* NextCompile() { return handedOn_ < files_.size() ? &files_[handedOn_] : nullptr; }

  // Hands on step, the next compile or the link, through jobs.
  void HandOn(Step* step, JobScheduler& jobs) {
    // Counted first: with one slot the tool has ended when HandOn returns.
    const bool link = step == &link_;
    if (link) {
      linkState_ = LinkState::kRunning;
    } else {
      ++handedOn_;
      ++compilesRunning_;
    }
    if (steps_.HandOn(step, jobs, this)) return;
    if (link) {
      linkState_ = LinkState::kDone;
    } else {
      --compilesRunning_;
    }
  }

  void StepReported(const ProjectNode* node) override { steps_.StepReported(node); }
  void StepEnded(const ProjectNode* node, uint32_t exitCode, const std::string& ran) override {
    steps_.StepEnded(node, exitCode, ran);
    if (node == link_.node) {
      linkState_ = exitCode == 0 ? LinkState::kDone : LinkState::kFailed;
    } else {
      --compilesRunning_;
      if (exitCode != 0) failed_ = true;
    }
  }

 private:
  const ProjectBuild& build_;
  ProjectSteps steps_;
  std::deque<Step> files_;
  Step link_;
  size_t handedOn_ = 0;
  size_t compilesRunning_ = 0;
  bool failed_ = false;  // a compile failed
  LinkState linkState_ = LinkState::kWaiting;
};

class Workspace {
 public:
  Workspace(const std::vector<ProjectBuild>& projects, std::vector<size_t> linkOrder)
      : context_(projects.front().context),
        linkOrder_(std::move(linkOrder)),
        jobs_(context_, static_cast<size_t>(std::max(1, context_.options.jobs))) {
    for (const ProjectBuild& project : projects) runs_.emplace_back(new ProjectRun(project));
  }

  // Decides every File of every project, then every link, dependencies'
  // first, so that the hosts know the whole run before its first tool.
  void Decide() {
    // The projects share the run's view of the files and their records:
    // one look ahead serves them all.
    for (const std::unique_ptr<ProjectRun>& run : runs_) {
      if (run->steps().LookAhead()) break;
    }
    // While it looks, the first Files' commands and queries are made.
    size_t prepared = 0;
    for (const std::unique_ptr<ProjectRun>& run : runs_) {
      for (const ProjectNode* file : FilesOf(run->build().context.root)) {
        if (Stopped()) return;
        run->files().emplace_back(file);
        if (prepared++ < ProjectSteps::kPreparedAhead) run->steps().Prepare(&run->files().back());
      }
    }
    for (const std::unique_ptr<ProjectRun>& run : runs_) {
      for (Step& step : run->files()) {
        if (Stopped()) return;
        if (run->steps().judges()) {
          run->steps().JudgeFile(&step);
        } else {
          run->steps().Decide(&step);
        }
      }
    }
    for (size_t index : linkOrder_) DecideLink(*runs_[index]);
  }

  // Hands on every step as slots free up, until every one was or the run
  // stopped.
  void HandOn() {
    for (;;) {
      jobs_.ReportEnded();
      if (Stopped()) return;
      ProjectRun* run = nullptr;
      Step* step = NextStep(&run);
      if (step == nullptr) {
        // What is left waits for a running tool, or is held back; a token
        // that is there would end a wait that watched them at once.
        if (jobs_.Running() == 0) {
          finished_ = true;
          return;
        }
        // No compile is left to keep anything in the cache: its image is
        // made while the last tools run, not after them.
        if (CompilesEnded()) PrepareImage(context_.snapshot->cache());
        jobs_.AwaitEnd();
      } else if (ProjectSteps::Runs(*step) && !jobs_.MayStart()) {
        // A link may be ready by the time a slot is.
        jobs_.AwaitChange();
      } else {
        run->HandOn(step, jobs_);
      }
    }
  }

  // Waits for the tools still running, and tells how the run ended.
  OrlixOutcome Finish() { return jobs_.Conclude(finished_); }

 private:
  // Whether nothing more may start: Abort, or the failure limit.
  bool Stopped() const { return context_.abortFlag->load() != 0 || jobs_.Stopped(); }

  // Whether every project's compiles were handed on and have ended.
  bool CompilesEnded() const {
    return std::all_of(runs_.begin(), runs_.end(),
                       [](const std::unique_ptr<ProjectRun>& run) { return run->CompilesEnded(); });
  }

  // A link runs as the library decides, and, with a judge, also when the
  // link of a project it depends on runs: what it links may change.
  void DecideLink(ProjectRun& run) {
    if (!run.steps().judges()) {
      run.steps().Decide(&run.link());
      return;
    }
    bool outOfDate = std::any_of(run.files().begin(), run.files().end(),
                                 [](const Step& file) { return file.execute != 0; });
    for (size_t dependency : run.build().dependencies)
      outOfDate = outOfDate || ProjectSteps::Runs(runs_[dependency]->link());
    run.steps().JudgeLink(&run.link(), outOfDate);
  }

  // The next step to hand on: a link that may go (links first, so that
  // the projects waiting for it go on sooner), else the next compile in the
  // projects' order; null for none now.
  Step* NextStep(ProjectRun** owner) {
    for (size_t index : linkOrder_) {
      ProjectRun& run = *runs_[index];
      if (run.linkState() == LinkState::kWaiting && run.CompilesEnded() && LinkMayGo(run)) {
        *owner = &run;
        return &run.link();
      }
    }
    for (; nextRun_ < runs_.size(); ++nextRun_) {
      if (Step* compile = runs_[nextRun_]->NextCompile()) {
        *owner = runs_[nextRun_].get();
        return compile;
      }
    }
    return nullptr;
  }

  // Whether every link that run's link waits for has succeeded; holds
  // run's link back when one failed or was held back.
  bool LinkMayGo(ProjectRun& run) {
    bool mayGo = true;
    for (size_t dependency : run.build().dependencies) {
      const ProjectRun& before = *runs_[dependency];
      const LinkState state = before.linkState();
      if (state == LinkState::kWaiting || state == LinkState::kRunning) {
        mayGo = false;
      } else if (before.HoldsBack()) {
        run.HoldBackLink();
        return false;
      }
    }
    return mayGo;
  }

  const DriverContext& context_;
  std::vector<std::unique_ptr<ProjectRun>> runs_;
  const std::vector<size_t> linkOrder_;
  JobScheduler jobs_;
  size_t nextRun_ = 0;     // the project whose compiles are handed on now
  bool finished_ = false;  // every step was handed on or held back
};

}  // namespace

bool LinkOrder(const std::vector<ProjectBuild>& projects, std::vector<size_t>* order) {
  order->clear();
  const DependsOn dependsOn = [&projects](size_t project) -> const std::vector<size_t>& {
    return projects[project].dependencies;
  };
  return DependencyOrder(projects.size(), dependsOn, AllNodes(projects.size()), order).empty();
}

int32_t BuildProjects(const std::vector<ProjectBuild>& projects, OrlixOutcome* outcome) {
  std::vector<size_t> order;
  if (projects.empty() || !LinkOrder(projects, &order)) return 0;
  // Paths resolve against each project's directory; the current directory
  // is only restored, should a hook change it.
  SavedDirectory saved;
  projects.front().context.abortFlag->store(0);
  Workspace workspace(projects, std::move(order));
  workspace.Decide();
  workspace.HandOn();
  *outcome = workspace.Finish();
  return 1;
}

}  // namespace orlix
