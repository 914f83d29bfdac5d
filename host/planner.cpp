#include "host/planner.h"

#include <unordered_map>

#include "boundary/project_node.h"
#include "depend/paths.h"
#include "host/command_text.h"
#include "host/disk_check.h"
#include "host/explain.h"
#include "host/link.h"
#include "host/log_index.h"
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
LinkDecision DecideLinkOf(Session& session, const Plan& plan, LinkFacts facts, LinkJudging* links) {
  const PlannedStep& link = plan.link;
  facts.output = link.output;
  facts.judgement = link.judgement;
  facts.loggedInputs = session.log().InputsOf(link.output);
  facts.filesRun = plan.FilesRunning() > 0;
  facts.now = os::Now();
  // The objects as the link's command names them.
  std::unordered_map<std::string, const PlannedStep*> objects;
  for (const PlannedStep& step : plan.files) objects.emplace(session.ForTools(step.output), &step);
  // The linker ran in the project's directory: what its command names and
  // what it said it read are paths from there, whatever the build directory
  // and the current one (the projects of a workspace take turns in one call
  // of the library).
  return DecideLink(facts,
                    [&session, &objects, links](const std::string& path, OutputIdentity* identity) {
                      auto object = objects.find(path);
                      if (object == objects.end())
                        return links->Identity(session.FromTools(path), identity);
                      *identity = object->second->identity;
                      return object->second->exists;
                    });
}

// The log's verdict on step's output, whose identity is known: the log's
// entries are read only for an output that it does not vouch for, to say
// why.
void JudgeByLog(Session& session, PlannedStep* step) {
  if (step->exists && session.log().Vouches(step->output, step->command, step->identity)) {
    step->judgement = {Verdict::kVouched, ""};
    return;
  }
  step->judgement = JudgeOutput(step->output, step->command, session.log().Find(step->output),
                                step->exists ? &step->identity : nullptr);
}

}  // namespace

bool LinkJudging::Identity(const std::string& path, OutputIdentity* identity) {
  auto known = seen_.find(path);
  if (known == seen_.end()) {
    Seen seen{false, {}};
    seen.exists = IdentityOf(path, &seen.identity);
    known = seen_.emplace(path, seen).first;
  }
  *identity = known->second.identity;
  return known->second.exists;
}

Planner::Planner(Session& session, bool explain, Plan* plan, StepHooks* then, LinkJudging* links)
    : session_(session), explain_(explain), plan_(plan), then_(then), links_(links) {
  plan_->Reserve(session.project().files.size());
}

bool Planner::Judge(const ProjectNode* node, const OrlixStepFacts& facts) {
  const SourceFile* file = session_.FileOf(node);
  return file != nullptr ? JudgeFile(*file, facts) : JudgeLink(facts.composed);
}

std::string Planner::Prepare(const std::string& composed, const ProjectNode* node, bool execute) {
  if (execute) links_->Forget();
  return then_->Prepare(composed, node, execute);
}

void Planner::Report(const ProjectNode* node, const std::string& output, uint32_t processId,
                     uint32_t exitCode) {
  links_->Forget();
  then_->Report(node, output, processId, exitCode);
}

std::vector<std::string> Planner::WrittenFirst(
    const std::vector<std::string>& inputs, const std::unordered_set<std::string>& written) const {
  std::vector<std::string> found;
  if (written.empty()) return found;  // most links of a build: no path made for each input
  for (const std::string& input : inputs) {
    if (written.count(NormalizePath(JoinPath(session_.project().directory, input))) != 0)
      found.push_back(input);
  }
  return found;
}

bool Planner::JudgeFile(const SourceFile& file, const OrlixStepFacts& facts) {
  PlannedStep step;
  step.file = &file;
  step.output = session_.ObjectOf(file);
  step.execute = facts.outOfDate != 0;
  step.exists = facts.outputExists != 0;
  step.identity = {facts.outputSize, facts.outputModified};
  // What the log vouches for, without the command made, when it is made of
  // what it was made of when a run last made it: a step that does not run
  // needs no command.
  const uint64_t from = session_.MadeFrom(facts.composed, file);
  const bool unmade = !step.execute && step.exists && file.made.from == from &&
                      session_.log().VouchesHash(step.output, file.made.hash, step.identity);
  if (unmade) {
    step.judgement = {Verdict::kVouched, ""};
  } else if (!session_.FinalCommand(facts.composed, &file, &step.command)) {
    return false;
  }
  // The library looked for the source only when the object is there, by
  // the path it reads from the document.
  if ((!step.exists || SourceSaidMissing(file)) &&
      !session_.NoneOf(MissingSources(session_.project(), {&file})))
    return false;
  if (!unmade) {
    JudgeByLog(session_, &step);
    session_.NoteMade(file, {from, HashCommand(step.command)});
  }
  if (explain_ && step.execute && facts.reason != nullptr)
    step.why.push_back(DescribeReason(*facts.reason, step.output));
  if (step.stale()) step.why.push_back(step.judgement.why);
  if (explain_ && step.stale()) {
    const LogEntry* logged = session_.log().Find(step.output);
    if (logged != nullptr && logged->command != step.command) {
      for (const std::string& change : VariablesChanged(
               session_.project().settings, session_.config(), file, logged->command, step.command))
        step.why.push_back(change);
    }
  }
  const bool stale = step.stale();
  if (step.runs()) links_->recompiled.insert(NormalizePath(session_.InBuildDir(step.output)));
  plan_->Add(std::move(step));
  return stale;
}

bool Planner::SourceSaidMissing(const SourceFile& file) const {
  const ScanMessages& messages = session_.messages();
  // Most builds hear of no missing source: no path is made for each File.
  if (!messages.AnySourceMissing()) return false;
  const char* read = Attribute(file.node, "RelativePath");
  return messages.SourceMissing(NormalizePath(os::NativePath(read ? read : "")));
}

bool Planner::JudgeLink(const std::string& composed) {
  PlannedStep& link = plan_->link;
  if (!session_.FinalCommand(composed, nullptr, &link.command)) return false;
  const ProjectFile& project = session_.project();
  link.command = links_->places.Place(link.command, project.directory, project.settings.buildDir);
  plan_->hasLink = true;
  const std::vector<std::string> words = SplitShellWords(link.command);
  const std::vector<std::string> outputs = WrittenByLink(words);
  if (!outputs.empty()) link.output = outputs.back();
  if (!session_.NoneOf(UnfitLinkOutput(session_.project(), session_.config(), link.output)))
    return false;
  session_.AddLinkOutputs(outputs);
  if (!link.output.empty()) {
    link.exists = links_->Identity(session_.FromTools(link.output), &link.identity);
    JudgeByLog(session_, &link);
  }
  LinkFacts facts;
  facts.inputs = LinkInputsOf(words, link.output);
  facts.relinked = WrittenFirst(facts.inputs, links_->relinked);
  facts.recompiled = WrittenFirst(facts.inputs, links_->recompiled);
  const LinkDecision decision = DecideLinkOf(session_, *plan_, std::move(facts), links_);
  plan_->linkRuns = decision.runs;
  if (!decision.runs) return false;
  link.why.push_back(decision.why);
  for (const std::string& output : outputs)
    links_->relinked.insert(NormalizePath(JoinPath(session_.project().directory, output)));
  return true;
}

std::vector<Engine::Call> BuildCalls(Run& run, bool rebuild,
                                     const std::vector<std::unique_ptr<Planner>>& planners) {
  std::vector<Engine::Call> calls;
  for (size_t s = 0; s < run.sessions().size(); ++s) {
    Session& session = *run.sessions()[s];
    Engine::Call call;
    call.project = session.record();
    call.configuration = session.config();
    call.rebuild = rebuild;
    call.dependsOn = run.DependsOn(s);
    call.directory = session.project().settings.buildDir;
    call.judge = planners[s].get();
    call.hooks = planners[s].get();
    calls.push_back(std::move(call));
  }
  return calls;
}

bool MakePlans(Run& run, const PlanRequest& request, std::vector<Plan>* plans) {
  plans->assign(run.sessions().size(), Plan());
  NothingRuns nothing;
  LinkJudging links;
  std::vector<std::unique_ptr<Planner>> planners;
  for (size_t s = 0; s < run.sessions().size(); ++s)
    planners.emplace_back(
        new Planner(*run.sessions()[s], request.explain, &(*plans)[s], &nothing, &links));
  if (!run.engine().Build(BuildCalls(run, request.rebuild, planners), run.ownDir())) {
    run.status().Line(
        "orlixmake: error: the library could not carry out the build (out of memory?)");
    return false;
  }
  return !run.ProjectError();
}

}  // namespace orlix
