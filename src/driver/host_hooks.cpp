/*
 * Calls the host's hooks in one of two forms, with a context pointer or plain, chosen at each call
 * by whether the context form's hook is set.
 */
#include "driver/host_hooks.h"

namespace orlix {

HostHooks::HostHooks(const MakeInterface* record, const OrlixHostHooks* withContext,
                     const ProjectNode** reportedNode)
    : reportedNode_(reportedNode) {
  // A table with context replaces the plain record as a whole; hooks are not mixed from both.
  if (withContext != nullptr) {
    withContext_ = *withContext;
  } else if (record != nullptr) {
    prepare_ = record->prepareCommand;
    report_ = record->reportOutput;
  }
}

HostString* HostHooks::Prepare(HostString* command, const char* configuration,
                               const ProjectNode* node, int32_t execute) const {
  if (withContext_.prepareCommand != nullptr)
    return withContext_.prepareCommand(withContext_.context, command, configuration, node, execute);
  return prepare_(command, configuration, node, execute);
}

void HostHooks::Report(const ProjectNode* node, const char* output, int32_t length,
                       uint32_t processId, uint32_t exitCode) const {
  // reportedNode answers during either kind of hook, for hosts that ask.
  *reportedNode_ = node;
  if (withContext_.reportOutput != nullptr) {
    withContext_.reportOutput(withContext_.context, node, output, length, processId, exitCode);
  } else {
    // The plain form takes no node, so reportedNode_ is how its host can learn which one this is.
    report_(output, length, processId, exitCode);
  }
  *reportedNode_ = nullptr;
}

bool HostHooks::Judge(const ProjectNode* node, const OrlixStepFacts& facts) const {
  // There is no plain form to fall back on, so judge must be set before this is called.
  return withContext_.judge(withContext_.context, node, &facts) != 0;
}

bool HostHooks::WritesDependencyFile(int32_t type) const {
  // Type 3 tests bit 8. The range check keeps the shift defined and off the sign bit.
  return type >= 0 && type < 31 && (withContext_.dependencyFileTypes & (int32_t{1} << type)) != 0;
}

}  // namespace orlix
