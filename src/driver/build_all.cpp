#include "driver/build_all.h"

#include <algorithm>
#include <deque>
#include <vector>

#include "boundary/project_node.h"
#include "commands/files.h"
#include "commands/link_output.h"
#include "depend/paths.h"
#include "driver/decide.h"
#include "driver/invoke.h"
#include "driver/job_scheduler.h"
#include "driver/saved_directory.h"
#include "platform/os.h"

namespace orlix {

namespace {

// A step as the build hands it on: its node, its composed command, and
// whether it runs.
struct Step {
  explicit Step(const ProjectNode* stepNode) : node(stepNode) {}
  const ProjectNode* node;
  String command;
  int32_t execute = 0;
};

class Build : public CompileListener {
 public:
  Build(const DriverContext& context, const char* configuration, int32_t rebuildAll)
      : context_(context),
        configuration_(configuration),
        rebuildAll_(rebuildAll),
        decider_(context, *context.snapshot),
        jobs_(context, static_cast<size_t>(std::max(1, context.options.jobs)), this) {}

  void Compiled(const ProjectNode* file) override { decider_.Compiled(configuration_, file); }

  // Takes what the decisions will look at before the first of them.
  void LookAhead() {
    if (rebuildAll_ == 0) decider_.LookAhead();
  }

  // Decides and hands on every File, each when the walk reaches it, then
  // the link, which the decision always runs.
  void HandEachOn(const std::vector<const ProjectNode*>& files) {
    for (const ProjectNode* file : files) {
      if (Stopped()) return;
      Step step(file);
      Decide(&step);
      HandOn(&step);
    }
    Step link(context_.root);
    Decide(&link);
    Link(&link);
  }

  // Decides every File and the link first, with the host's judgement, so
  // that the host knows the whole build before its first tool starts; then
  // hands them on.
  void PlanThenHandOn(const std::vector<const ProjectNode*>& files) {
    std::deque<Step> steps;
    bool anyRuns = false;
    for (const ProjectNode* file : files) {
      if (Stopped()) return;
      steps.emplace_back(file);
      Compose(&steps.back());
      steps.back().execute = JudgeFile(&steps.back()) ? 1 : 0;
      anyRuns = anyRuns || steps.back().execute != 0;
    }
    Step link(context_.root);
    Compose(&link);
    link.execute = JudgeLink(link, anyRuns) ? 1 : 0;
    for (Step& step : steps) {
      if (Stopped()) return;
      HandOn(&step);
    }
    Link(&link);
  }

  // Waits for the tools still running, and tells how the build ended.
  OrlixOutcome Finish() {
    jobs_.Finish();
    OrlixOutcome outcome = jobs_.Counts();
    if (context_.abortFlag->load() != 0) {
      outcome.state = ORLIXMAKE_OUTCOME_ABORTED;
    } else if (!linkHandedOn_ && jobs_.Stopped()) {
      outcome.state = ORLIXMAKE_OUTCOME_STOPPED;
    } else {
      outcome.state = ORLIXMAKE_OUTCOME_FINISHED;
    }
    return outcome;
  }

 private:
  // Whether nothing more may start: Abort, or the failure limit.
  bool Stopped() const { return context_.abortFlag->load() != 0 || jobs_.Stopped(); }

  void Compose(Step* step) const {
    ComposeCommand(context_.tools, context_.root, configuration_, step->node, &step->command);
  }

  // Composes step's command and decides whether it runs, as IsOutOfDate
  // does.
  void Decide(Step* step) {
    Compose(step);
    step->execute = rebuildAll_ != 0 ||
                    decider_.IsOutOfDate(configuration_, step->node, nullptr, &step->command) != 0;
  }

  // The library's answer for a File, then the host's.
  bool JudgeFile(Step* step) {
    Reason reason;
    const bool outOfDate = rebuildAll_ != 0 || decider_.IsOutOfDate(configuration_, step->node,
                                                                    &reason, &step->command) != 0;
    const std::string object = Decider::ObjectPath(configuration_, step->node);
    const OrlixReason told = ReasonForHost(reason);
    OrlixStepFacts facts = FactsOf(*step, object, outOfDate);
    facts.reason = rebuildAll_ != 0 ? nullptr : &told;
    return context_.hooks.Judge(step->node, facts) || outOfDate;
  }

  // The host hears of the link on a rebuild too, which always runs it.
  bool JudgeLink(const Step& link, bool anyRuns) {
    const bool outOfDate = rebuildAll_ != 0 || anyRuns;
    return context_.hooks.Judge(link.node, FactsOf(link, std::string(), outOfDate)) || outOfDate;
  }

  // What the build knows of step's output, taken from the build's view of
  // the files, which has looked at it already.
  OrlixStepFacts FactsOf(const Step& step, const std::string& output, bool outOfDate) {
    OrlixStepFacts facts = {};
    facts.composed = step.command.text();
    facts.output = output.c_str();
    facts.outOfDate = outOfDate ? 1 : 0;
    os::FileIdentity identity;
    if (!output.empty() && context_.snapshot->Stat(output, &identity) == os::FileKind::kRegular) {
      facts.outputExists = 1;
      facts.outputSize = identity.size;
      facts.outputModified = identity.modified;
      facts.outputDevice = identity.device;
      facts.outputFile = identity.inode;
    }
    return facts;
  }

  void HandOn(Step* step) {
    jobs_.ReportEnded();
    if (step->execute != 0 && step->command.HoldsText()) {
      // Every step the host is told will run is run and reported.
      jobs_.WaitForSlot();
      if (Stopped()) return;
    }
    String final;
    if (PrepareStep(context_, &step->command, configuration_, step->node, step->execute, &final))
      jobs_.Start(final, step->node, OutputOf(*step, final));
  }

  // The file step's tool writes, as this process names it: a File's object,
  // the link's output as its final command names it, found from ProjectDir.
  std::string OutputOf(const Step& step, const String& final) const {
    if (step.node != context_.root) return Decider::ObjectPath(configuration_, step.node);
    const std::string output = LinkOutputOf(final.text());
    if (output.empty()) return output;
    return JoinPath(os::NativePath(context_.projectDir), os::NativePath(output));
  }

  // Waits for every compile, then hands on the link unless the build stopped.
  void Link(Step* link) {
    jobs_.Drain();
    if (Stopped()) return;
    linkHandedOn_ = true;
    HandOn(link);
  }

  const DriverContext& context_;
  const char* configuration_;
  int32_t rebuildAll_;
  Decider decider_;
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
