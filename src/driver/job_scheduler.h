// Runs the tools of one build, up to a number at a time, and reports each on
// the build's thread once it has ended.
#ifndef ORLIXMAKE_DRIVER_JOB_SCHEDULER_H_
#define ORLIXMAKE_DRIVER_JOB_SCHEDULER_H_

#include <cstddef>
#include <vector>

#include "boundary/host_string.h"
#include "depend/out_of_date.h"
#include "driver/context.h"
#include "runner/single_cmder.h"

namespace orlix {

class JobScheduler {
 public:
  // As many runs at once as the context's jobs ask for, and the runners
  // have room for. compiled, when given, hears of every tool that ended
  // with exit code 0, before its report.
  explicit JobScheduler(const DriverContext& context, CompileListener* compiled = nullptr);
  // A build that ends early (memory ran out) leaves no tool behind: those
  // still running are ended and waited for, not reported.
  ~JobScheduler();
  JobScheduler(const JobScheduler&) = delete;
  JobScheduler& operator=(const JobScheduler&) = delete;

  // Waits until a tool may start, reporting the tools that end meanwhile.
  void WaitForSlot();
  // Starts command, the tool of node, in ProjectDir; WaitForSlot must have
  // come first. With one run at a time it waits for the tool and reports it
  // before it returns, so that the hooks come in the order of a build
  // without jobs.
  void Start(const String& command, const ProjectNode* node);
  // Reports the tools that have ended, without waiting.
  void ReportEnded();
  // Waits for every running tool and reports it.
  void Drain();

  // Whether the failure limit was reached: nothing more may start.
  bool Stopped() const;
  // The tools started, failed, and the links that succeeded, so far; the
  // state is left NONE.
  OrlixOutcome Counts() const;

 private:
  // Drives the running tools for at most timeoutMilliseconds (negative: until
  // one ends) and reports those that ended.
  void Collect(int timeoutMilliseconds);

  const DriverContext& context_;
  CompileListener* compiled_;
  size_t slots_;
  std::vector<CSingleCmder*> idle_;
  std::vector<CSingleCmder*> running_;          // in the order they started
  std::vector<const ProjectNode*> runningFor_;  // the node of each
  int32_t started_ = 0;
  int32_t failures_ = 0;
  int32_t linked_ = 0;
};

}  // namespace orlix

#endif  // ORLIXMAKE_DRIVER_JOB_SCHEDULER_H_
