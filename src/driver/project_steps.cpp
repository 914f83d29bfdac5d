/*
 * Turns a project's nodes into steps: composes each command, settles whether it runs, shows it to
 * the host and starts its tool. Decide, JudgeFile or JudgeLink sets execute before HandOn, which
 * uses up the composed command. The node equal to context_.root is the link; other nodes are
 * handled as Files. A tool's end comes back through StepEnded and then StepReported, with
 * recorded_ carrying the node from one to the other. On a rebuild the decider is not asked whether
 * a step is out of date.
 */
#include "driver/project_steps.h"

#include "commands/compose.h"
#include "commands/link_output.h"
#include "depend/paths.h"
#include "driver/invoke.h"
#include "platform/os.h"

namespace orlix {

ProjectSteps::ProjectSteps(const DriverContext& context, const char* configuration,
                           int32_t rebuildAll, const std::string& directory)
    : context_(context),
      configuration_(configuration),
      rebuildAll_(rebuildAll),
      decider_(context, *context.snapshot, directory) {}

void ProjectSteps::Compose(Step* step) const {
  ComposeCommand(context_.tools, context_.root, configuration_, step->node, &step->command);
}

bool ProjectSteps::LookAhead() {
  if (rebuildAll_ != 0) return false;
  decider_.LookAhead();
  return true;
}

void ProjectSteps::Prepare(Step* step) {
  Compose(step);
  step->prepared = true;
  if (rebuildAll_ != 0) return;
  std::unique_ptr<FileQuery> query(new FileQuery);
  if (decider_.QueryOf(configuration_, step->node, &step->command, query.get()))
    step->query = std::move(query);
}

bool ProjectSteps::OutOfDate(const Step& step, Reason* reason) {
  if (rebuildAll_ != 0) {
    reason->kind = Reason::kRebuild;
    return true;
  }
  reason->kind = Reason::kNotCompiled;
  // A File that QueryOf gave no query counts as up to date, with kNotCompiled as the reason.
  return step.query != nullptr && decider_.Decide(*step.query, reason) != 0;
}

void ProjectSteps::Decide(Step* step) {
  if (step->node == context_.root) {
    Compose(step);
    step->execute = rebuildAll_ != 0 ||
                    decider_.IsOutOfDate(configuration_, step->node, nullptr, &step->command) != 0;
    return;
  }
  if (!step->prepared) Prepare(step);
  Reason reason;
  step->execute = OutOfDate(*step, &reason) ? 1 : 0;
  step->query.reset();
}

void ProjectSteps::JudgeFile(Step* step) {
  if (!step->prepared) Prepare(step);
  Reason reason;
  const bool outOfDate = OutOfDate(*step, &reason);
  // Taken only after OutOfDate has read the query, since the move empties its path. On a rebuild
  // there is no query, so ObjectOf names the object.
  const std::string object = step->query != nullptr ? std::move(step->query->objectPath)
                                                    : decider_.ObjectOf(configuration_, step->node);
  step->query.reset();
  const OrlixReason told = ReasonForHost(reason);
  OrlixStepFacts facts = FactsOf(*step, object, outOfDate);
  facts.reason = &told;
  // Judge stands first so that the host is asked even when outOfDate already settles it; its
  // answer can add a run but not prevent one.
  step->execute = context_.hooks.Judge(step->node, facts) || outOfDate;
}

void ProjectSteps::JudgeLink(Step* link, bool outOfDate) {
  Compose(link);
  // The host hears of the link on a rebuild too, which always runs it.
  outOfDate = outOfDate || rebuildAll_ != 0;
  link->execute =
      context_.hooks.Judge(link->node, FactsOf(*link, std::string(), outOfDate)) || outOfDate;
}

OrlixStepFacts ProjectSteps::FactsOf(const Step& step, const std::string& output, bool outOfDate) {
  // The facts point into step's command and output without copying, so both must outlive the call
  // to Judge.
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

bool ProjectSteps::HandOn(Step* step, JobScheduler& jobs, StepListener* listener) {
  String final;
  // A step with execute 0 still reaches the host's PrepareCommand here, but starts nothing.
  if (!PrepareStep(context_, &step->command, configuration_, step->node, step->execute, &final))
    return false;
  jobs.Start(context_, listener, final, step->node, OutputOf(*step, final));
  return true;
}

std::string ProjectSteps::OutputOf(const Step& step, const String& final) const {
  if (step.node != context_.root) return decider_.ObjectOf(configuration_, step.node);
  // Read from the final command, as the host's answer may name another output than the composed
  // one.
  const std::string output = LinkOutputOf(final.text());
  if (output.empty()) return output;
  return JoinPath(os::NativePath(context_.projectDir), os::NativePath(output));
}

void ProjectSteps::StepEnded(const ProjectNode* node, uint32_t exitCode,
                             const std::string& ran) {
  if (exitCode == 0 && node != context_.root && decider_.Compiled(configuration_, node, ran))
    recorded_.insert(node);
}

void ProjectSteps::StepReported(const ProjectNode* node) {
  // The erase makes this happen once per recorded compile; failed compiles and links were never
  // inserted.
  if (recorded_.erase(node) != 0) decider_.Reported(configuration_, node);
}

}  // namespace orlix
