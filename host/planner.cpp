#include "host/planner.h"

#include "host/explain.h"
#include "host/outputs.h"

namespace orlix {

namespace {

// The hooks of a BuildAll that only plans: each step's command is noted,
// and nothing runs.
class PlanPass : public StepHooks {
 public:
  PlanPass(Session& session, bool explain, Plan* plan)
      : session_(session), explain_(explain), plan_(plan) {}

  std::string Prepare(const std::string& composed, const ProjectNode* node, bool execute) override {
    const SourceFile* file = session_.FileOf(node);
    PlannedStep step;
    if (!session_.FinalCommand(composed, file, &step.command)) return "";
    step.file = file;
    step.execute = execute;
    if (file == nullptr) {
      step.output = OutputOf(step.command);
      plan_->link = std::move(step);
      plan_->hasLink = true;
      return "";
    }
    step.output = session_.ObjectOf(*file);
    if (explain_ && execute)
      step.why.push_back(
          DescribeReason(session_.engine().Explain(session_.config(), node), step.output));
    plan_->files.push_back(std::move(step));
    return "";
  }

  void Report(const ProjectNode*, const std::string&, uint32_t, uint32_t) override {}

 private:
  Session& session_;
  bool explain_;
  Plan* plan_;
};

Judgement Judge(Session& session, const PlannedStep& step) {
  OutputIdentity now;
  const bool exists = IdentityOf(step.output, &now);
  return JudgeOutput(step.output, step.command, session.log().Find(step.output),
                     exists ? &now : nullptr);
}

}  // namespace

bool MakePlan(Session& session, const PlanRequest& request, Plan* plan) {
  *plan = Plan();
  PlanPass pass(session, request.explain, plan);
  if (!session.engine().BuildAll(session.config(), request.rebuild, &pass)) {
    session.status().Line(
        "orlixmake: error: the library could not carry out the build (out of memory?)");
    return false;
  }
  if (session.projectError()) return false;
  plan->Index();
  for (PlannedStep& step : plan->files) {
    if (!IsBuiltType(step.file->type)) continue;
    step.judgement = Judge(session, step);
    if (!step.stale()) continue;
    step.why.push_back(step.judgement.why);
    if (request.removeStale) {
      session.log().Forget(step.output);
      RemoveOutput(step.output);
    }
  }
  if (plan->hasLink) {
    if (!plan->link.output.empty()) plan->link.judgement = Judge(session, plan->link);
    plan->linkRuns = LinkRuns(plan->link);
  }
  return true;
}

}  // namespace orlix
