#include "host/slot_sharing.h"

#include <string>

#include "platform/os.h"

namespace orlix {

SlotSharing::SlotSharing(const SlotPlan& plan, Engine& engine, Status& status)
    : plan_(plan), engine_(engine) {
  if (!plan.inherited.empty()) {
    if (engine.TakeSlotsFrom(plan.inherited)) return;
    // make's own rule: a jobserver that cannot be reached leaves one job.
    status.Line("orlixmake: warning: the jobserver that MAKEFLAGS names (--jobserver-auth=" +
                plan.inherited +
                ") cannot be used: one tool at a time (mark make's rule that runs orlixmake with "
                "'+' to share its jobserver)");
    engine.SetJobs(1);
    return;
  }
  std::string error;
  offered_ = OfferedSlots::Create(&error);
  if (offered_ == nullptr) {
    status.Line("orlixmake: warning: " + error + "; the tools get no share of the job slots");
  } else {
    std::string inherited;
    os::GetEnv("MAKEFLAGS", &inherited);
    os::SetEnv("MAKEFLAGS", OfferedMakeFlags(inherited, plan.jobs, offered_->auth()));
  }
  stepJobs_ = plan.jobs;
}

SlotSharing::~SlotSharing() = default;

void SlotSharing::Open() {
  // Tokens only for a library that takes them too: otherwise it runs its
  // tools without, and a tool that took one would run beyond the slots.
  if (offered_ != nullptr && engine_.TakeSlotsFrom(offered_->auth()))
    offered_->Fill(plan_.jobs - 1);
}

}  // namespace orlix
