/*
 * Joins a project, a recording host, a fake runner and a disk in memory into the context the
 * driver works on. Build and Decide each make a new Snapshot for the one call and pass it through
 * ContextFor, so neither reuses what an earlier call had read. The context points at the harness's
 * own members and must not outlive it.
 */
#include "tests/support/driver_harness.h"

#include "boundary/project_node.h"
#include "driver/build_all.h"
#include "driver/decide.h"
#include "driver/invoke.h"

namespace orlix {
namespace test {

DriverHarness::DriverHarness() : hooks_(host.ContextHooks()) {
  const Project project = AddProject(doc);
  root = project.root;
  files = project.files;
  // The link is recognised by its node, the root. The lambda keeps this, so the harness must stay
  // where it was built.
  host.answer = [this](const Prepared& p) {
    return p.node == root ? p.command : std::string(Attribute(p.node, "RelativePath"));
  };
}

ProjectNode* DriverHarness::AddFile(const std::string& name) {
  return test::AddFile(doc, files, name, name + ".o");
}

std::string DriverHarness::ObjectOf(const ProjectNode* file) {
  return Decider::ObjectPath("Debug", file);
}

DriverContext DriverHarness::ContextFor(Snapshot* snapshot) {
  return DriverContext{
      root,
      ToolPaths{"cc", "c++", "as", "ld"},
      "",
      HostHooks(&host.record(), &hooks_, &reportedNode_),
      &runner,
      &abort_,
      options,
      snapshot,
      &disk,
      &untrusted,
      [this](const DependencyMessage& m) { messages.push_back(m); },
      tokens,
  };
}

OrlixOutcome DriverHarness::Build(int32_t rebuildAll) {
  Snapshot snapshot(disk, nullptr, nullptr, &abort_);
  OrlixOutcome outcome = {};
  BuildAll(ContextFor(&snapshot), "Debug", rebuildAll, &outcome);
  return outcome;
}

int32_t DriverHarness::Decide(const ProjectNode* node, Reason* reason) {
  Snapshot snapshot(disk, nullptr, nullptr, nullptr);
  const DriverContext context = ContextFor(&snapshot);
  return Decider(context, snapshot).IsOutOfDate("Debug", node, reason);
}

// The qualified name is needed because this method hides the free function. No method here resets
// abort_, so it carries over to later builds.
int32_t DriverHarness::Abort() { return orlix::Abort(runner, abort_); }

}  // namespace test
}  // namespace orlix
