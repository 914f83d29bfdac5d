// The host's side of a build: the hooks of the record the build serves,
// either its plain PrepareCommand and ReportOutput or the ones with a
// context that the host set for the record.
#ifndef ORLIXMAKE_DRIVER_HOST_HOOKS_H_
#define ORLIXMAKE_DRIVER_HOST_HOOKS_H_

#include <cstdint>

#include "orlixmake/abi.h"

namespace orlix {

class HostHooks {
 public:
  // No hooks: for a decision outside a build, which calls none.
  HostHooks() = default;
  // record's plain hooks, or withContext's when it is not null (its
  // prepareCommand and reportOutput set). reportedNode: where the node of a
  // report is told while a plain ReportOutput runs.
  HostHooks(const MakeInterface* record, const OrlixHostHooks* withContext,
            const ProjectNode** reportedNode);

  // PrepareCommand for node; its answer, which may be null.
  HostString* Prepare(HostString* command, const char* configuration, const ProjectNode* node,
                      int32_t execute) const;
  // ReportOutput of node's tool.
  void Report(const ProjectNode* node, const char* output, int32_t length, uint32_t processId,
              uint32_t exitCode) const;

  // Whether the host judges steps; then every step is decided before the
  // first is handed on.
  bool judges() const { return withContext_.judge != nullptr; }
  // The host's own say about node's step: true when it must run.
  bool Judge(const ProjectNode* node, const OrlixStepFacts& facts) const;

  // Whether the host's final command of a File of type makes its compiler
  // write the dependency file beside the object.
  bool WritesDependencyFile(int32_t type) const;

 private:
  OrlixPrepareCommandFn prepare_ = nullptr;
  OrlixReportOutputFn report_ = nullptr;
  OrlixHostHooks withContext_{};
  const ProjectNode** reportedNode_ = nullptr;
};

}  // namespace orlix

#endif  // ORLIXMAKE_DRIVER_HOST_HOOKS_H_
