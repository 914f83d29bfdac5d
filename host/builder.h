// Runs a build's steps as the library hands them on: shows each, and once
// its tool has ended logs what it made or removes what it left.
#ifndef ORLIXMAKE_HOST_BUILDER_H_
#define ORLIXMAKE_HOST_BUILDER_H_

#include <cstdint>
#include <string>
#include <unordered_map>

#include "host/plan.h"
#include "host/session.h"
#include "host/summary.h"

namespace orlix {

class Builder : public StepHooks {
 public:
  // Runs the steps of plan (null: of a compile of one File, which has none),
  // which must outlive the builder.
  Builder(Session& session, const Plan* plan);

  // The steps that are to run; the status line counts them.
  void set_total(int total) { counts_.total = total; }
  const BuildCounts& counts() const { return counts_; }

  std::string Prepare(const std::string& composed, const ProjectNode* node, bool execute) override;
  void Report(const ProjectNode* node, const std::string& output, uint32_t processId,
              uint32_t exitCode) override;

 private:
  // A step whose tool runs.
  struct Step {
    const SourceFile* file = nullptr;  // null for the link
    std::string command;
    std::string output;  // what it makes: the object, or the link's -o
    int64_t startedAt = 0;
  };

  // Whether a step that the library runs is to run now.
  bool Runs(const SourceFile* file) const;
  void Start(const Step& step, const ProjectNode* node);
  // What the tool of step did: logged, or its output removed.
  void Succeeded(const Step& step, const std::string& said);
  void Failed(const Step& step, uint32_t processId, uint32_t exitCode, const std::string& said);
  std::string Label(const SourceFile* file) const;

  Session& session_;
  const Plan* plan_;
  std::unordered_map<const ProjectNode*, Step> running_;
  int position_ = 0;
  BuildCounts counts_;
};

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_BUILDER_H_
