// One project's steps in one configuration, as a build decides them and
// hands them on: BuildAll's one project, or each project of a build of
// several.
#ifndef ORLIXMAKE_DRIVER_PROJECT_STEPS_H_
#define ORLIXMAKE_DRIVER_PROJECT_STEPS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

#include "boundary/host_string.h"
#include "driver/context.h"
#include "driver/decide.h"
#include "driver/job_scheduler.h"
#include "orlixmake/abi.h"

namespace orlix {

// A step as the build hands it on: its node, its composed command, and
// whether it runs.
struct Step {
  explicit Step(const ProjectNode* stepNode) : node(stepNode) {}
  const ProjectNode* node;
  String command;
  int32_t execute = 0;
  bool prepared = false;  // command composed, and query read where it has one
  // A compiled File's query, from its preparing until its decision; null
  // for any other step (out of line: a build holds every step at once).
  std::unique_ptr<FileQuery> query;
};

class ProjectSteps : public StepListener {
 public:
  // The steps of context's project in configuration; every File runs when
  // rebuildAll is nonzero. directory: where the project's paths resolve,
  // as for Decider.
  ProjectSteps(const DriverContext& context, const char* configuration, int32_t rebuildAll,
               const std::string& directory = std::string());

  const DriverContext& context() const { return context_; }
  // Whether the host judges this project's steps.
  bool judges() const { return context_.hooks.judges(); }
  // Whether step asks for a slot: it is to run and has a command.
  static bool Runs(const Step& step) { return step.execute != 0 && step.command.HoldsText(); }

  // Starts taking what this directory's decisions will look at, before the
  // first of them (see Decider::LookAhead); false, looking at nothing, on a
  // rebuild.
  bool LookAhead();

  // Composes a File's command and reads its query (not on a rebuild),
  // looking at no file: what Decide and JudgeFile do first, done ahead for
  // the first kPreparedAhead Files while a look ahead takes the files. The
  // query goes once the step is decided.
  void Prepare(Step* step);
  // As many as a look ahead of a few thousand files lasts for, and few
  // enough that their queries weigh nothing beside the records.
  static constexpr size_t kPreparedAhead = 2048;
  // Composes step's command and decides whether it runs, as IsOutOfDate
  // does: a File when it is out of date (or on a rebuild), the link always.
  void Decide(Step* step);
  // Composes a File's command; it runs when the library's answer or the
  // host's judge says so.
  void JudgeFile(Step* step);
  // Composes the link's command; it runs on a rebuild, when outOfDate (a
  // File of the build runs, or whatever the caller knows), or when the
  // host's judge says so.
  void JudgeLink(Step* link, bool outOfDate);

  // Shows step to the host's PrepareCommand and, when it is to run, starts
  // it through jobs, which must have a slot for it (MayStart); listener
  // hears of its end, and must pass it on to StepEnded. Whether a tool
  // started.
  bool HandOn(Step* step, JobScheduler& jobs, StepListener* listener);

  // Records what a File's object was built from once its compile by ran
  // succeeded, and the object as the host's report left it.
  void StepEnded(const ProjectNode* node, uint32_t exitCode, const std::string& ran) override;
  void StepReported(const ProjectNode* node) override;

 private:
  void Compose(Step* step) const;
  // Whether the prepared File step is out of date (every one on a rebuild);
  // reason says why.
  bool OutOfDate(const Step& step, Reason* reason);
  // What the build knows of step's output, taken from the build's view of
  // the files, which has looked at it already.
  OrlixStepFacts FactsOf(const Step& step, const std::string& output, bool outOfDate);
  // The file step's tool writes, as this process names it: a File's
  // object, the link's output as its final command names it, found from
  // ProjectDir.
  std::string OutputOf(const Step& step, const String& final) const;

  const DriverContext& context_;
  const char* configuration_;
  int32_t rebuildAll_;
  Decider decider_;
  // The Files whose compile was recorded and not yet reported.
  std::unordered_set<const ProjectNode*> recorded_;
};

}  // namespace orlix

#endif  // ORLIXMAKE_DRIVER_PROJECT_STEPS_H_
