// Makes the plan of a build as the library decides it: each File's command,
// the library's answer and the log's verdict, then the link's decision,
// all before the first step is prepared.
#ifndef ORLIXMAKE_HOST_PLANNER_H_
#define ORLIXMAKE_HOST_PLANNER_H_

#include "host/engine.h"
#include "host/plan.h"
#include "host/session.h"

namespace orlix {

// Judges every step into plan: a File whose object the log cannot vouch
// for runs, whatever the files' times say; the link runs as DecideLink says.
// The steps then go to the hooks it was given.
class Planner : public StepJudge, public StepHooks {
 public:
  // explain: each running step's why is filled in.
  Planner(Session& session, bool explain, Plan* plan, StepHooks* then);

  bool Judge(const ProjectNode* node, const OrlixStepFacts& facts) override;
  std::string Prepare(const std::string& composed, const ProjectNode* node, bool execute) override;
  void Report(const ProjectNode* node, const std::string& output, uint32_t processId,
              uint32_t exitCode) override;

 private:
  bool JudgeFile(const SourceFile& file, const OrlixStepFacts& facts);
  // Decides the link composed as composed.
  bool JudgeLink(const std::string& composed);

  Session& session_;
  bool explain_;
  Plan* plan_;
  StepHooks* then_;
};

struct PlanRequest {
  bool rebuild = false;  // every File is to be compiled
  bool explain = false;  // each running step's why is filled in
};

// The plan of a build of session's configuration, running nothing; false
// when the library could not make it or the project has a mistake (session
// says which).
bool MakePlan(Session& session, const PlanRequest& request, Plan* plan);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_PLANNER_H_
