#include "driver/job_scheduler.h"

#include <algorithm>
#include <utility>

#include "driver/invoke.h"

namespace orlix {

JobScheduler::JobScheduler(const DriverContext& context, size_t slots, StepListener* listener)
    : context_(context),
      listener_(listener),
      runner_(*context.runner),
      jobs_(context.runner->Reserve(std::max<size_t>(slots, 1))) {
  for (Job& job : jobs_) idle_.push_back(&job);
}

JobScheduler::~JobScheduler() {
  // Nothing may leave a destructor; a build that ends here has failed already.
  try {
    const bool leftBehind = Running() > 0 || !abandoned_.empty();
    if (Running() > 0) runner_.TerminateAll();
    CommandResult result;
    while (Running() > 0 && runner_.Wait(-1, &result, nullptr)) {
      Job& job = jobs_[static_cast<const Job*>(result.tag) - jobs_.data()];
      StepEnded(job, result);
      idle_.push_back(&job);
    }
    GiveSpareTokens();
    if (leftBehind) EndAbandoned();
  } catch (...) {
  }
}

bool JobScheduler::Stopped() const {
  return context_.options.failureLimit > 0 && failures_ >= context_.options.failureLimit;
}

OrlixOutcome JobScheduler::Counts() const {
  OrlixOutcome counts = {};
  counts.ran = started_;
  counts.failed = failures_;
  counts.linked = linked_;
  return counts;
}

bool JobScheduler::MayStart() {
  if (idle_.empty()) return false;
  // The first tool runs on the slot the host holds; each beside it on a
  // token of its own.
  if (context_.tokens == nullptr || heldTokens_ >= Running()) return true;
  if (!context_.tokens->TryTake()) return false;
  ++heldTokens_;
  return true;
}

void JobScheduler::AwaitChange() {
  if (Running() == 0) return;
  // Tokens matter only while a slot waits for one; watched otherwise, one
  // that is there would end every wait at once.
  Collect(-1, idle_.empty() ? nullptr : context_.tokens);
}

void JobScheduler::AwaitEnd() {
  if (Running() > 0) Collect(-1, nullptr);
}

void JobScheduler::WaitForSlot() {
  while (!MayStart()) AwaitChange();
}

void JobScheduler::Start(const DriverContext& project, StepListener* listener,
                         const String& command, const ProjectNode* node,
                         const std::string& output) {
  Job* job = idle_.back();
  idle_.pop_back();
  job->project = &project;
  job->listener = listener;
  job->node = node;
  if (listener != nullptr) job->command = command.text();
  job->output = context_.options.removeFailedOutputs ? WatchedOutput(*context_.disk, output)
                                                     : WatchedOutput();
  ++started_;
  runner_.Start(command.text(), project.projectDir, job);
  // An Abort that walked the runners just before this one started.
  if (context_.abortFlag->load() != 0) runner_.TerminateAll();
  if (jobs_.size() == 1) Drain();
}

void JobScheduler::Start(const String& command, const ProjectNode* node,
                         const std::string& output) {
  Start(context_, listener_, command, node, output);
}

void JobScheduler::ReportEnded() {
  if (Running() > 0) Collect(0, nullptr);
}

void JobScheduler::Drain() {
  while (Running() > 0) Collect(-1, nullptr);
}

void JobScheduler::Finish() {
  Drain();
  EndAbandoned();
}

OrlixOutcome JobScheduler::Conclude(bool everythingHandedOn) {
  Finish();
  OrlixOutcome outcome = Counts();
  if (context_.abortFlag->load() != 0) {
    outcome.state = ORLIXMAKE_OUTCOME_ABORTED;
  } else if (!everythingHandedOn && Stopped()) {
    outcome.state = ORLIXMAKE_OUTCOME_STOPPED;
  } else {
    outcome.state = ORLIXMAKE_OUTCOME_FINISHED;
  }
  return outcome;
}

void JobScheduler::Collect(int timeoutMilliseconds, const JobTokens* tokens) {
  CommandResult result;
  // Every tool that has ended, in the order they started, which is the
  // walk's order.
  for (int timeout = timeoutMilliseconds; runner_.Wait(timeout, &result, tokens); timeout = 0) {
    Job* slot = &jobs_[static_cast<const Job*>(result.tag) - jobs_.data()];
    const Job job = std::move(*slot);
    *slot = Job();
    idle_.push_back(slot);
    // Back before the host hears of it: the host may take its time.
    GiveSpareTokens();
    if (result.exitCode != 0) {
      ++failures_;
    } else if (job.node == job.project->root) {
      ++linked_;
    }
    if (job.listener != nullptr) job.listener->StepEnded(job.node, result.exitCode, job.command);
    StepEnded(job, result);
    ReportStep(*job.project, job.node, result);
    if (job.listener != nullptr) job.listener->StepReported(job.node);
  }
}

void JobScheduler::StepEnded(const Job& job, const CommandResult& result) {
  if (result.exitCode == 0) return;
  if (result.abandoned) {
    // It may still write: its output is settled once it has been ended.
    abandoned_.push_back(job.output);
  } else {
    job.output.Settle(*context_.disk, *context_.untrusted, context_.messages);
  }
}

void JobScheduler::GiveSpareTokens() {
  const size_t needed = Running() > 0 ? Running() - 1 : 0;
  for (; heldTokens_ > needed; --heldTokens_) context_.tokens->Give();
}

void JobScheduler::EndAbandoned() {
  runner_.EndAbandoned();
  for (const WatchedOutput& output : abandoned_)
    output.Settle(*context_.disk, *context_.untrusted, context_.messages);
  abandoned_.clear();
}

}  // namespace orlix
