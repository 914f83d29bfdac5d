// Runs the tools of one build, up to a number at a time, and reports each on
// the build's thread once it has ended.
#ifndef ORLIXMAKE_DRIVER_JOB_SCHEDULER_H_
#define ORLIXMAKE_DRIVER_JOB_SCHEDULER_H_

#include <cstddef>
#include <string>
#include <vector>

#include "boundary/host_string.h"
#include "depend/out_of_date.h"
#include "driver/context.h"
#include "driver/failed_outputs.h"
#include "runner/command_runner.h"

namespace orlix {

class JobScheduler {
 public:
  // Up to slots tools at once (at least 1), as many as the context's runner
  // has room for. compiled, when given, hears of every tool that ended with
  // exit code 0, before its report.
  JobScheduler(const DriverContext& context, size_t slots, CompileListener* compiled = nullptr);
  // A build that ends early (memory ran out) leaves no tool behind: those
  // still running are ended and waited for, not reported, and what they
  // changed of their outputs is settled as for any failed tool.
  ~JobScheduler();
  JobScheduler(const JobScheduler&) = delete;
  JobScheduler& operator=(const JobScheduler&) = delete;

  // Waits until a tool may start, reporting the tools that end meanwhile.
  void WaitForSlot();
  // Starts command, the tool of node, in ProjectDir; WaitForSlot must have
  // come first. output: the file the step writes, as this process names it
  // ("" when it cannot be told), watched while the tool runs. With one run
  // at a time it waits for the tool and reports it before it returns, so
  // that the hooks come in the order of a build without jobs.
  void Start(const String& command, const ProjectNode* node, const std::string& output);
  // Reports the tools that have ended, without waiting.
  void ReportEnded();
  // Waits for every running tool and reports it.
  void Drain();
  // Drain, then ends the tools that outlived their wait and settles what
  // they left of their outputs: the end of a build.
  void Finish();

  // Whether the failure limit was reached: nothing more may start.
  bool Stopped() const;
  // The tools started, failed, and the links that succeeded, so far; the
  // state is left NONE.
  OrlixOutcome Counts() const;

 private:
  struct Job {
    const ProjectNode* node = nullptr;
    WatchedOutput output;
  };

  size_t Running() const { return jobs_.size() - idle_.size(); }
  // Waits at most timeoutMilliseconds (negative: until one ends) and
  // reports every tool that has ended.
  void Collect(int timeoutMilliseconds);
  // What a tool's end means for its step, before the host hears of it.
  void StepEnded(Job& job, const CommandResult& result);
  // Ends the tools that outlived their wait, and settles their outputs.
  void EndAbandoned();

  const DriverContext& context_;
  CompileListener* compiled_;
  CommandRunner& runner_;
  std::vector<Job> jobs_;  // one per slot; a running tool's tag is its job
  std::vector<Job*> idle_;
  std::vector<WatchedOutput> abandoned_;  // of tools that outlived their wait
  int32_t started_ = 0;
  int32_t failures_ = 0;
  int32_t linked_ = 0;
};

}  // namespace orlix

#endif  // ORLIXMAKE_DRIVER_JOB_SCHEDULER_H_
