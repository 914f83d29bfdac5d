#include "driver/build_all.h"

#include <algorithm>
#include <deque>
#include <vector>

#include "commands/files.h"
#include "depend/cache_file.h"
#include "driver/job_scheduler.h"
#include "driver/project_steps.h"
#include "driver/saved_directory.h"

namespace orlix {

namespace {

class Build {
 public:
  Build(const DriverContext& context, const char* configuration, int32_t rebuildAll)
      : context_(context),
        steps_(context, configuration, rebuildAll),
        jobs_(context, static_cast<size_t>(std::max(1, context.options.jobs))) {}

  // Starts taking what the decisions will look at, before the first of them.
  void LookAhead() { steps_.LookAhead(); }

  // Decides and hands on every File, each when the walk reaches it, then
  // the link, which the decision always runs.
  void HandEachOn(const std::vector<const ProjectNode*>& files) {
    for (const ProjectNode* file : files) {
      if (Stopped()) return;
      Step step(file);
      steps_.Decide(&step);
      HandOn(&step);
    }
    Step link(context_.root);
    steps_.Decide(&link);
    Link(&link);
  }

  // Decides every File and the link first, with the host's judgement, so
  // that the host knows the whole build before its first tool starts; then
  // hands them on.
  void PlanThenHandOn(const std::vector<const ProjectNode*>& files) {
    std::deque<Step> steps;
    // While the look ahead takes the files, the first Files' commands and
    // queries are made.
    for (const ProjectNode* file : files) {
      if (Stopped()) return;
      steps.emplace_back(file);
      if (steps.size() <= ProjectSteps::kPreparedAhead) steps_.Prepare(&steps.back());
    }
    bool anyRuns = false;
    for (Step& step : steps) {
      if (Stopped()) return;
      steps_.JudgeFile(&step);
      anyRuns = anyRuns || step.execute != 0;
    }
    Step link(context_.root);
    steps_.JudgeLink(&link, anyRuns);
    for (Step& step : steps) {
      if (Stopped()) return;
      HandOn(&step);
    }
    Link(&link);
  }

  // Waits for the tools still running, and tells how the build ended.
  OrlixOutcome Finish() { return jobs_.Conclude(linkHandedOn_); }

 private:
  // Whether nothing more may start: Abort, or the failure limit.
  bool Stopped() const { return context_.abortFlag->load() != 0 || jobs_.Stopped(); }

  void HandOn(Step* step) {
    jobs_.ReportEnded();
    if (ProjectSteps::Runs(*step)) {
      // Every step the host is told will run is run and reported.
      jobs_.WaitForSlot();
      if (Stopped()) return;
    }
    steps_.HandOn(step, jobs_, &steps_);
  }

  // Waits for every compile, then hands on the link unless the build stopped.
  void Link(Step* link) {
    jobs_.Drain();
    if (Stopped()) return;
    linkHandedOn_ = true;
    HandOn(link);
    // Every compile has ended: the cache's image is made while the link
    // runs, not after it.
    if (jobs_.Running() > 0) PrepareImage(context_.snapshot->cache());
  }

  const DriverContext& context_;
  ProjectSteps steps_;
  JobScheduler jobs_;
  bool linkHandedOn_ = false;
};

}  // namespace

int32_t BuildAll(const DriverContext& context, const char* configuration, int32_t rebuildAll,
                 OrlixOutcome* outcome) {
  // IsOutOfDate resolves against the directory the host set; only the
  // caller's directory is restored, BuildAll itself never changes it.
  SavedDirectory saved;
  context.abortFlag->store(0);
  const std::vector<const ProjectNode*> files = FilesOf(context.root);
  Build build(context, configuration, rebuildAll);
  build.LookAhead();
  if (context.hooks.judges()) {
    build.PlanThenHandOn(files);
  } else {
    build.HandEachOn(files);
  }
  *outcome = build.Finish();
  return 1;
}

}  // namespace orlix
