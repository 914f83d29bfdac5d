#include "driver/job_scheduler.h"

#include <algorithm>

#include "driver/invoke.h"

namespace orlix {

JobScheduler::JobScheduler(const DriverContext& context, size_t slots, CompileListener* compiled)
    : context_(context),
      compiled_(compiled),
      runner_(*context.runner),
      jobs_(context.runner->Reserve(std::max<size_t>(slots, 1))) {
  for (Job& job : jobs_) idle_.push_back(&job);
}

JobScheduler::~JobScheduler() {
  // Nothing may leave a destructor; a build that ends here has failed already.
  try {
    if (Running() == 0 && abandoned_.empty()) return;
    if (Running() > 0) runner_.TerminateAll();
    CommandResult result;
    while (Running() > 0 && runner_.Wait(-1, &result)) {
      Job& job = jobs_[static_cast<const Job*>(result.tag) - jobs_.data()];
      StepEnded(job, result);
      idle_.push_back(&job);
    }
    EndAbandoned();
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

void JobScheduler::WaitForSlot() {
  while (idle_.empty()) Collect(-1);
}

void JobScheduler::Start(const String& command, const ProjectNode* node,
                         const std::string& output) {
  Job* job = idle_.back();
  idle_.pop_back();
  job->node = node;
  job->output = context_.options.removeFailedOutputs ? WatchedOutput(*context_.disk, output)
                                                     : WatchedOutput();
  ++started_;
  runner_.Start(command.text(), context_.projectDir, job);
  // An Abort that walked the runners just before this one started.
  if (context_.abortFlag->load() != 0) runner_.TerminateAll();
  if (jobs_.size() == 1) Drain();
}

void JobScheduler::ReportEnded() {
  if (Running() > 0) Collect(0);
}

void JobScheduler::Drain() {
  while (Running() > 0) Collect(-1);
}

void JobScheduler::Finish() {
  Drain();
  EndAbandoned();
}

void JobScheduler::Collect(int timeoutMilliseconds) {
  CommandResult result;
  // Every tool that has ended, in the order they started, which is the
  // walk's order.
  for (int timeout = timeoutMilliseconds; runner_.Wait(timeout, &result); timeout = 0) {
    Job& job = jobs_[static_cast<const Job*>(result.tag) - jobs_.data()];
    if (result.exitCode != 0) {
      ++failures_;
    } else if (job.node == context_.root) {
      ++linked_;
    } else if (compiled_ != nullptr) {
      compiled_->Compiled(job.node);
    }
    StepEnded(job, result);
    ReportStep(context_, job.node, result);
    job = Job();
    idle_.push_back(&job);
  }
}

void JobScheduler::StepEnded(Job& job, const CommandResult& result) {
  if (result.exitCode == 0) return;
  if (result.abandoned) {
    // It may still write: its output is settled once it has been ended.
    abandoned_.push_back(job.output);
  } else {
    job.output.Settle(*context_.disk, *context_.untrusted, context_.messages);
  }
}

void JobScheduler::EndAbandoned() {
  runner_.EndAbandoned();
  for (const WatchedOutput& output : abandoned_)
    output.Settle(*context_.disk, *context_.untrusted, context_.messages);
  abandoned_.clear();
}

}  // namespace orlix
