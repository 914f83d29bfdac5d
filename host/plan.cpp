/*
 * Weighs what the build log says of an output against what is on disk, and keeps a plan's File
 * steps in order with an index by node beside them.
 */
#include "host/plan.h"

#include <utility>

#include "host/explain.h"

namespace orlix {

Judgement JudgeOutput(const std::string& output, const std::string& command, const LogEntry* entry,
                      const OutputIdentity* now) {
  if (now == nullptr) return {Verdict::kMissing, ""};
  if (entry == nullptr)
    return {Verdict::kStale, "not in the build log (never finished, or made by something else)"};
  // Tested before the identity, so that when both differ the command is the reason given.
  if (entry->command != command)
    return {Verdict::kStale, "its command changed:\n" + CommandChange(entry->command, command)};
  if (*now != entry->identity) return {Verdict::kStale, output + " changed since it was built"};
  return {Verdict::kVouched, ""};
}

const PlannedStep* Plan::Find(const ProjectNode* node) const {
  auto found = byNode_.find(node);
  return found == byNode_.end() ? nullptr : &files[found->second];
}

int Plan::FilesRunning() const {
  int running = 0;
  for (const PlannedStep& step : files) running += step.runs() ? 1 : 0;
  return running;
}

void Plan::Reserve(size_t files) {
  this->files.reserve(files);
  byNode_.reserve(files);
}

void Plan::Add(PlannedStep step) {
  // The index is taken before push_back, so it is the new step's own. step.file is read here, so a
  // link's step, whose file is null, must not be added.
  byNode_[step.file->node] = files.size();
  files.push_back(std::move(step));
}

}  // namespace orlix
