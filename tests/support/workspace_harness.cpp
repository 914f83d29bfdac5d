/*
 * Drives BuildProjects over projects assembled in memory and journals what the build asks of their
 * hosts. AddProject and AddFile fill the projects first; Build then points each one's hooks at the
 * static Prepare, Report and, where wanted, Judge. These get their Project back from the context
 * pointer and reach the shared journal through its harness pointer. The journal is not cleared
 * between builds, so a second Build appends to it.
 */
#include "tests/support/workspace_harness.h"

#include "boundary/project_node.h"
#include "depend/snapshot.h"
#include "driver/build_projects.h"
#include "driver/invoke.h"
#include "tests/support/recording_host.h"

namespace orlix {
namespace test {

size_t WorkspaceHarness::AddProject(const std::string& name, std::vector<size_t> dependencies,
                                    const std::vector<std::string>& files) {
  // Each Project has its own allocation, so pointers to it, such as the hooks' context, stay valid
  // when the vector grows.
  projects.emplace_back(new Project);
  Project& project = *projects.back();
  project.name = name;
  const test::Project added = test::AddProject(project.doc);
  project.root = added.root;
  project.files = added.files;
  project.dependencies = std::move(dependencies);
  project.harness = this;
  for (const std::string& file : files) AddFile(projects.size() - 1, file);
  return projects.size() - 1;
}

ProjectNode* WorkspaceHarness::AddFile(size_t project, const std::string& path) {
  Project& p = *projects[project];
  return test::AddFile(p.doc, p.files, path, path + ".o");
}

std::string WorkspaceHarness::Label(const Project& project, const ProjectNode* node) {
  if (node == project.root) return "link " + project.name;
  return project.name + "/" + Attribute(node, "RelativePath");
}

void WorkspaceHarness::Write(std::string entry) {
  journal.push_back(std::move(entry));
  if (onEntry) onEntry(journal.back());
}

HostString* ORLIXMAKE_CALL WorkspaceHarness::Prepare(void* context, HostString*, const char*,
                                                     const ProjectNode* node, int32_t execute) {
  Project& project = *static_cast<Project*>(context);
  project.answer = Label(project, node);
  project.harness->Write("P " + project.answer + (execute != 0 ? "+" : ""));
  // The record points into project.answer, so it holds only until the next Prepare for the same
  // project. For "link app" length is 8 and allocated 9, which counts the terminating NUL.
  project.answerRecord =
      HostString{&project.answer[0], static_cast<uint32_t>(project.answer.size() + 1),
                 static_cast<uint32_t>(project.answer.size())};
  return &project.answerRecord;
}

void ORLIXMAKE_CALL WorkspaceHarness::Report(void* context, const ProjectNode* node, const char*,
                                             int32_t, uint32_t, uint32_t) {
  Project& project = *static_cast<Project*>(context);
  project.harness->Write("R " + Label(project, node));
}

int32_t ORLIXMAKE_CALL WorkspaceHarness::Judge(void* context, const ProjectNode* node,
                                               const OrlixStepFacts* facts) {
  Project& project = *static_cast<Project*>(context);
  project.harness->Write("J " + Label(project, node) + (facts->outOfDate != 0 ? "*" : ""));
  return 0;
}

OrlixOutcome WorkspaceHarness::Build(int32_t rebuildAll) {
  // A new snapshot for each call, so nothing it holds carries over from one Build to the next.
  Snapshot snapshot(disk, nullptr, nullptr, &abort_);
  std::vector<ProjectBuild> builds;
  for (const std::unique_ptr<Project>& p : projects) {
    // Filled in on every Build, so a change to judges between two builds takes effect.
    p->hooks = OrlixHostHooks{sizeof(OrlixHostHooks),      p.get(), Prepare, Report,
                              p->judges ? Judge : nullptr, 0};
    builds.push_back(ProjectBuild{
        DriverContext{p->root, ToolPaths{"cc", "c++", "as", "ld"}, "",
                      HostHooks(nullptr, &p->hooks, &reportedNode_), &runner, &abort_, options,
                      &snapshot, &disk, &untrusted_, [](const DependencyMessage&) {}, tokens},
        "Debug", rebuildAll, p->dependencies, p->directory});
  }
  OrlixOutcome outcome = {};
  answer = BuildProjects(builds, &outcome);
  return outcome;
}

// The qualification is needed: inside the class, plain Abort would find this member.
int32_t WorkspaceHarness::Abort() { return orlix::Abort(runner, abort_); }

std::vector<std::string> WorkspaceHarness::Entries(const std::string& prefix) const {
  std::vector<std::string> entries;
  for (const std::string& entry : journal) {
    // An entry shorter than prefix compares unequal, and an empty prefix matches every entry.
    if (entry.compare(0, prefix.size(), prefix) == 0) entries.push_back(entry);
  }
  return entries;
}

}  // namespace test
}  // namespace orlix
