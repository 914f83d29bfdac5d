#include "driver/job_scheduler.h"

#include <algorithm>

#include "driver/invoke.h"

namespace orlix {

JobScheduler::JobScheduler(const DriverContext& context, CompileListener* compiled)
    : context_(context),
      compiled_(compiled),
      slots_(context.runners->Reserve(static_cast<size_t>(std::max(1, context.options.jobs)))) {
  // The first runner last, so that it serves whenever one run at a time
  // goes on.
  for (size_t i = slots_; i-- > 0;) idle_.push_back(&context.runners->at(i));
  running_.reserve(slots_);
  runningFor_.reserve(slots_);
}

JobScheduler::~JobScheduler() {
  for (CSingleCmder* runner : running_) runner->Terminate();
  for (CSingleCmder* runner : running_) {
    while (!runner->Done()) CSingleCmder::WaitForAny(&runner, 1, -1);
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

void JobScheduler::Start(const String& command, const ProjectNode* node) {
  CSingleCmder* runner = idle_.back();
  idle_.pop_back();
  running_.push_back(runner);
  runningFor_.push_back(node);
  ++started_;
  runner->Start(command.text(), context_.projectDir, nullptr);
  // An Abort that walked the runners just before this one started.
  if (context_.abortFlag->load() != 0) runner->Terminate();
  if (slots_ == 1) Drain();
}

void JobScheduler::ReportEnded() {
  if (!running_.empty()) Collect(0);
}

void JobScheduler::Drain() {
  while (!running_.empty()) Collect(-1);
}

void JobScheduler::Collect(int timeoutMilliseconds) {
  CSingleCmder::WaitForAny(running_.data(), running_.size(), timeoutMilliseconds);
  // In the order they started, which is the walk's order.
  for (size_t i = 0; i < running_.size();) {
    CSingleCmder* runner = running_[i];
    if (!runner->Done()) {
      ++i;
      continue;
    }
    const ProjectNode* node = runningFor_[i];
    running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(i));
    runningFor_.erase(runningFor_.begin() + static_cast<std::ptrdiff_t>(i));
    idle_.push_back(runner);
    uint32_t processId = 0, exitCode = 0;
    runner->GetResult(&processId, &exitCode);
    if (exitCode != 0) {
      ++failures_;
    } else if (node == context_.root) {
      ++linked_;
    } else if (compiled_ != nullptr) {
      compiled_->Compiled(node);
    }
    ReportStep(context_, *runner, node);
  }
}

}  // namespace orlix
