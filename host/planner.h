// Makes the plan of a build as the library decides it: each File's command,
// the library's answer and the log's verdict, then the link's decision,
// all before the first step is prepared.
#ifndef ORLIXMAKE_HOST_PLANNER_H_
#define ORLIXMAKE_HOST_PLANNER_H_

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/engine.h"
#include "host/link_places.h"
#include "host/plan.h"
#include "host/run.h"
#include "host/session.h"

namespace orlix {

// What the links of one build share.
class LinkJudging {
 public:
  // The outputs of the links that run, and the objects of the Files that
  // run, absolute and normalized: a link of another project that reads one
  // runs too (it is newer once written, though not yet when it is judged).
  std::unordered_set<std::string> relinked;
  std::unordered_set<std::string> recompiled;
  // Where the links write out of the tree, and read what another writes.
  LinkPlaces places;

  // IdentityOf path, looked at once while no step runs: the links of a
  // workspace read the same libraries of the system, each listed by every
  // program's linker, and a link's output is looked at both by the log's
  // verdict and by the link's decision. Forgotten when a step starts or
  // ends, since a step may write what a link reads.
  bool Identity(const std::string& path, OutputIdentity* identity);
  void Forget() { seen_.clear(); }

 private:
  struct Seen {
    bool exists;
    OutputIdentity identity;
  };
  std::unordered_map<std::string, Seen> seen_;
};

// Judges every step into plan: a File whose object the log cannot vouch
// for runs, whatever the files' times say; the link runs as DecideLink says.
// The steps then go to the hooks it was given.
class Planner : public StepJudge, public StepHooks {
 public:
  // explain: each running step's why is filled in. links: what the links
  // judged before this one's left (their outputs that run, to which its own
  // are added when it runs, and what they looked at).
  Planner(Session& session, bool explain, Plan* plan, StepHooks* then, LinkJudging* links);

  bool Judge(const ProjectNode* node, const OrlixStepFacts& facts) override;
  std::string Prepare(const std::string& composed, const ProjectNode* node, bool execute) override;
  void Report(const ProjectNode* node, const std::string& output, uint32_t processId,
              uint32_t exitCode) override;

 private:
  bool JudgeFile(const SourceFile& file, const OrlixStepFacts& facts);
  // Whether the library said it found file's source nowhere.
  bool SourceSaidMissing(const SourceFile& file) const;
  // Decides the link composed as composed.
  bool JudgeLink(const std::string& composed);

  // The inputs of the link, from the project's directory, that are among
  // written (a LinkJudging set).
  std::vector<std::string> WrittenFirst(const std::vector<std::string>& inputs,
                                        const std::unordered_set<std::string>& written) const;

  Session& session_;
  bool explain_;
  Plan* plan_;
  StepHooks* then_;
  LinkJudging* links_;
};

struct PlanRequest {
  bool rebuild = false;  // every File is to be compiled
  bool explain = false;  // each running step's why is filled in
};

// The engine's calls of a build of every session of run, in its order, each
// session's steps judged and handed on by planners[session].
std::vector<Engine::Call> BuildCalls(Run& run, bool rebuild,
                                     const std::vector<std::unique_ptr<Planner>>& planners);

// The plans of a build of every session of run, running nothing, a plan
// for each session; false when the library could not make them or a
// project has a mistake (its session says which).
bool MakePlans(Run& run, const PlanRequest& request, std::vector<Plan>* plans);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_PLANNER_H_
