// Runs a build's steps as the library hands them on: shows each, and once
// its tool has ended logs what it made, or removes what a failed tool
// changed.
#ifndef ORLIXMAKE_HOST_BUILDER_H_
#define ORLIXMAKE_HOST_BUILDER_H_

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/plan.h"
#include "host/session.h"
#include "host/summary.h"
#include "platform/os.h"

namespace orlix {

// How far the steps of a run have come, over every project: the status
// line's [finished/total].
struct Progress {
  std::vector<const Plan*> plans;  // of every project, complete before the first step starts
  int started = 0;
  int finished = 0;
  int total = 0;
};

class Builder : public StepHooks {
 public:
  // Runs the steps of plan (null: of a compile of one File, which has
  // none), counted in progress; both must outlive the builder.
  Builder(Session& session, const Plan* plan, Progress* progress);

  const BuildCounts& counts() const { return counts_; }

  std::string Prepare(const std::string& composed, const ProjectNode* node, bool execute) override;
  void Report(const ProjectNode* node, const std::string& output, uint32_t processId,
              uint32_t exitCode) override;

 private:
  // A step whose tool runs.
  struct Step {
    const SourceFile* file = nullptr;  // null for the link
    std::string command;               // as logged
    std::string output;                // what it makes: the object, or the link's output
    std::string dependencyFile;        // the link's list of what it read, when asked for
    os::FileKind before = os::FileKind::kMissing;  // output, before its tool started
    os::FileIdentity identity;
    int64_t startedAt = 0;
  };

  // The plan's step of file (null: the link) at node; null without a plan.
  const PlannedStep* PlannedFor(const SourceFile* file, const ProjectNode* node) const;
  // Whether a step that the library runs is to run now.
  bool Runs(const SourceFile* file) const;
  // The link's step, and the command that runs for it.
  Step LinkStep(std::string* run);
  void Start(Step step, const ProjectNode* node, const std::string& run);
  // Whether the tool of step wrote its output, when it names one.
  bool Wrote(const Step& step) const;
  void Succeeded(const Step& step, const std::string& said);
  void Failed(const Step& step, const std::string& why, const std::string& said);
  // Removes what the tool (the failed or the interrupted one) of step
  // changed, when this project may remove it; says what became of it.
  void RemoveChanged(const Step& step, const std::string& tool);
  // The files the linker said it read, beyond those its command names.
  std::vector<std::string> LinkerRead(const Step& step) const;
  std::string Label(const Step& step) const;

  Session& session_;
  const Plan* plan_;
  std::unordered_map<const ProjectNode*, Step> running_;
  Progress* progress_;
  BuildCounts counts_;
};

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_BUILDER_H_
