// Makes the plan of a build: asks the library for every step's command and
// decision, running nothing, and judges each output by the build log.
#ifndef ORLIXMAKE_HOST_PLANNER_H_
#define ORLIXMAKE_HOST_PLANNER_H_

#include "host/plan.h"
#include "host/session.h"

namespace orlix {

struct PlanRequest {
  bool rebuild = false;      // every File is to be compiled
  bool removeStale = false;  // an object the log cannot vouch for goes, so that it is built
  bool explain = false;      // each running File's why is filled in
};

// The plan of a build of session's configuration; false when the library
// could not make it or the project has a mistake (session says which).
bool MakePlan(Session& session, const PlanRequest& request, Plan* plan);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_PLANNER_H_
