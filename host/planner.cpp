#include "host/planner.h"

#include <unordered_map>

#include "boundary/project_node.h"
#include "depend/paths.h"
#include "host/disk_check.h"
#include "host/explain.h"
#include "host/link.h"
#include "platform/os.h"

namespace orlix {

namespace {

// The hooks of a BuildAll that only plans: nothing runs.
class NothingRuns : public StepHooks {
 public:
  std::string Prepare(const std::string&, const ProjectNode*, bool) override { return ""; }
  void Report(const ProjectNode*, const std::string&, uint32_t, uint32_t) override {}
};

// Decides the link of plan, whose Files are decided: the objects'
// identities are those their decision looked at.
LinkDecision DecideLinkOf(Session& session, const Plan& plan) {
  const PlannedStep& link = plan.link;
  LinkFacts facts;
  facts.output = link.output;
  facts.judgement = link.judgement;
  if (const LogEntry* logged = session.log().Find(link.output)) facts.loggedInputs = logged->inputs;
  facts.filesRun = plan.FilesRunning() > 0;
  facts.inputs = LinkInputsOf(os::SplitCommandLine(link.command), link.output);
  facts.now = os::Now();
  std::unordered_map<std::string, const PlannedStep*> objects;
  for (const PlannedStep& step : plan.files) objects.emplace(step.output, &step);
  return DecideLink(facts, [&objects](const std::string& path, OutputIdentity* identity) {
    auto object = objects.find(path);
    if (object == objects.end()) return IdentityOf(path, identity);
    *identity = object->second->identity;
    return object->second->exists;
  });
}

// The log's verdict on step's output, whose identity is known.
void JudgeByLog(Session& session, PlannedStep* step) {
  step->judgement = JudgeOutput(step->output, step->command, session.log().Find(step->output),
                                step->exists ? &step->identity : nullptr);
}

}  // namespace

Planner::Planner(Session& session, bool explain, Plan* plan, StepHooks* then)
    : session_(session), explain_(explain), plan_(plan), then_(then) {}

bool Planner::Judge(const ProjectNode* node, const OrlixStepFacts& facts) {
  const SourceFile* file = session_.FileOf(node);
  return file != nullptr ? JudgeFile(*file, facts) : JudgeLink(facts.composed);
}

std::string Planner::Prepare(const std::string& composed, const ProjectNode* node, bool execute) {
  return then_->Prepare(composed, node, execute);
}

void Planner::Report(const ProjectNode* node, const std::string& output, uint32_t processId,
                     uint32_t exitCode) {
  then_->Report(node, output, processId, exitCode);
}

bool Planner::JudgeFile(const SourceFile& file, const OrlixStepFacts& facts) {
  PlannedStep step;
  if (!session_.FinalCommand(facts.composed, &file, &step.command)) return false;
  step.file = &file;
  step.output = session_.ObjectOf(file);
  step.execute = facts.outOfDate != 0;
  step.exists = facts.outputExists != 0;
  // The library looked for the source only when the object is there, by
  // the path it reads from the document.
  const char* read = Attribute(file.node, "RelativePath");
  if ((!step.exists ||
       session_.messages().SourceMissing(NormalizePath(os::NativePath(read ? read : "")))) &&
      !session_.NoneOf(MissingSources(session_.project(), {&file})))
    return false;
  step.identity = {facts.outputSize, facts.outputModified};
  JudgeByLog(session_, &step);
  if (explain_ && step.execute && facts.reason != nullptr)
    step.why.push_back(DescribeReason(*facts.reason, step.output));
  if (step.stale()) step.why.push_back(step.judgement.why);
  if (explain_ && step.stale()) {
    const LogEntry* logged = session_.log().Find(step.output);
    if (logged != nullptr && logged->command != step.command) {
      for (const std::string& change :
           VariablesChanged(session_.project().settings, session_.config(), file, logged->command))
        step.why.push_back(change);
    }
  }
  const bool stale = step.stale();
  plan_->Add(std::move(step));
  return stale;
}

bool Planner::JudgeLink(const std::string& composed) {
  PlannedStep& link = plan_->link;
  if (!session_.FinalCommand(composed, nullptr, &link.command)) return false;
  plan_->hasLink = true;
  const std::vector<std::string> outputs = WrittenByLink(os::SplitCommandLine(link.command));
  if (!outputs.empty()) link.output = outputs.back();
  if (!session_.NoneOf(UnfitLinkOutput(session_.project(), session_.config(), link.output)))
    return false;
  session_.AddLinkOutputs(outputs);
  if (!link.output.empty()) {
    link.exists = IdentityOf(link.output, &link.identity);
    JudgeByLog(session_, &link);
  }
  const LinkDecision decision = DecideLinkOf(session_, *plan_);
  plan_->linkRuns = decision.runs;
  if (decision.runs) link.why.push_back(decision.why);
  return decision.runs;
}

bool MakePlan(Session& session, const PlanRequest& request, Plan* plan) {
  *plan = Plan();
  NothingRuns nothing;
  Planner planner(session, request.explain, plan, &nothing);
  if (!session.engine().BuildAll(session.config(), request.rebuild, &planner, &planner)) {
    session.status().Line(
        "orlixmake: error: the library could not carry out the build (out of memory?)");
    return false;
  }
  return !session.projectError();
}

}  // namespace orlix
