#include "driver/build_all.h"

#include <unordered_set>
#include <vector>

#include "boundary/project_node.h"
#include "driver/decide.h"
#include "driver/invoke.h"
#include "driver/job_scheduler.h"
#include "driver/saved_directory.h"

namespace orlix {

namespace {

class Build : public CompileListener {
 public:
  Build(const DriverContext& context, const char* configuration, int32_t rebuildAll)
      : context_(context),
        configuration_(configuration),
        rebuildAll_(rebuildAll),
        decider_(context, *context.snapshot),
        jobs_(context, this) {}

  void Compiled(const ProjectNode* file) override { decider_.Compiled(configuration_, file); }

  // Whether nothing more may start: Abort, or the failure limit.
  bool Stopped() const { return context_.abortFlag->load() != 0 || jobs_.Stopped(); }

  void Handle(const ProjectNode* node) {
    jobs_.ReportEnded();
    String command;
    ComposeCommand(context_.tools, context_.root, configuration_, node, &command);
    const bool outOfDate =
        rebuildAll_ != 0 || decider_.IsOutOfDate(configuration_, node, nullptr, &command) != 0;
    const int32_t execute = outOfDate ? 1 : 0;
    if (execute != 0 && command.HoldsText()) {
      // Every step the host is told will run is run and reported.
      jobs_.WaitForSlot();
      if (Stopped()) return;
    }
    String final;
    if (PrepareStep(context_, &command, configuration_, node, execute, &final))
      jobs_.Start(final, node);
  }

  // Waits for every compile, then hands on the link unless the build stopped.
  void Link() {
    jobs_.Drain();
    if (!Stopped()) Handle(context_.root);
    jobs_.Drain();
  }

 private:
  const DriverContext& context_;
  const char* configuration_;
  int32_t rebuildAll_;
  Decider decider_;
  JobScheduler jobs_;
};

}  // namespace

int32_t BuildAll(const DriverContext& context, const char* configuration, int32_t rebuildAll) {
  // IsOutOfDate resolves against the directory the host set; only the
  // caller's directory is restored, BuildAll itself never changes it.
  SavedDirectory saved;
  context.abortFlag->store(0);
  Build build(context, configuration, rebuildAll);

  if (const ProjectNode* files = FirstChild(context.root, "Files")) {
    // Each element is entered once, so a document that links an element
    // twice hands it on once and a document with a cycle still ends.
    std::unordered_set<const ProjectNode*> visited;
    std::vector<const ProjectNode*> pending{FirstChild(files)};
    while (!pending.empty()) {
      if (build.Stopped()) break;
      const ProjectNode* node = pending.back();
      pending.pop_back();
      if (node == nullptr || !visited.insert(node).second) continue;
      pending.push_back(NextSibling(node));
      if (NameIsAnyCase(node, "File")) {
        build.Handle(node);
      } else {
        pending.push_back(FirstChild(node));
      }
    }
  }
  build.Link();
  context.runners->EndAbandoned();
  return 1;
}

}  // namespace orlix
