#include "host/planner.h"

#include <unordered_map>

#include "host/explain.h"
#include "host/link.h"
#include "host/outputs.h"
#include "platform/os.h"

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
      const std::vector<std::string> outputs = LinkOutputsOf(os::SplitCommandLine(step.command));
      if (!outputs.empty()) step.output = outputs.back();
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

void Judge(Session& session, PlannedStep* step) {
  step->exists = IdentityOf(step->output, &step->identity);
  step->judgement = JudgeOutput(step->output, step->command, session.log().Find(step->output),
                                step->exists ? &step->identity : nullptr);
}

// Decides the link of plan, whose Files are decided: the objects'
// identities are those their decision looked at.
void DecideLinkOf(Session& session, Plan* plan) {
  PlannedStep& link = plan->link;
  LinkFacts facts;
  facts.output = link.output;
  if (!link.output.empty()) {
    Judge(session, &link);
    facts.judgement = link.judgement;
    if (const LogEntry* logged = session.log().Find(link.output))
      facts.loggedInputs = logged->inputs;
  }
  facts.filesRun = plan->FilesRunning() > 0;
  facts.inputs = LinkInputsOf(os::SplitCommandLine(link.command), link.output);
  facts.now = os::Now();
  std::unordered_map<std::string, const PlannedStep*> objects;
  for (const PlannedStep& step : plan->files) objects.emplace(step.output, &step);
  const LinkDecision decision =
      DecideLink(facts, [&objects](const std::string& path, OutputIdentity* identity) {
        auto object = objects.find(path);
        if (object == objects.end()) return IdentityOf(path, identity);
        *identity = object->second->identity;
        return object->second->exists;
      });
  plan->linkRuns = decision.runs;
  if (decision.runs) link.why.push_back(decision.why);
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
    Judge(session, &step);
    if (!step.stale()) continue;
    step.why.push_back(step.judgement.why);
    if (request.removeStale) {
      session.log().Forget(step.output);
      RemoveOutput(step.output);
    }
  }
  if (plan->hasLink) DecideLinkOf(session, plan);
  return true;
}

}  // namespace orlix
