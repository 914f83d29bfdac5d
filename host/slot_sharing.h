// The job slots of a build shared with its tools: orlixmake takes part in
// the jobserver of the make that runs it, or, as the top, offers its own
// slots to its tools, so that a nested orlixmake or make takes its share of
// them rather than as many again.
#ifndef ORLIXMAKE_HOST_SLOT_SHARING_H_
#define ORLIXMAKE_HOST_SLOT_SHARING_H_

#include <memory>

#include "host/engine.h"
#include "host/job_slots.h"
#include "host/status.h"

namespace orlix {

class SlotSharing {
 public:
  // Under make, hands the library make's jobserver (one tool at a time,
  // said once, when it cannot be used); as the top, makes the pipe, empty
  // for now, and names it in the MAKEFLAGS that the tools inherit.
  SlotSharing(const SlotPlan& plan, Engine& engine, Status& status);
  ~SlotSharing();

  // How many of the steps that come before the library's build run at
  // once: one under make, as only the library takes tokens; every slot as
  // the top, as the pipe holds no token yet.
  int stepJobs() const { return stepJobs_; }
  // Before the library's build, as the top: hands the library the pipe and
  // puts in a token for each slot beyond the one orlixmake holds.
  void Open();

 private:
  const SlotPlan plan_;
  Engine& engine_;
  int stepJobs_ = 1;
  std::unique_ptr<OfferedSlots> offered_;
};

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_SLOT_SHARING_H_
