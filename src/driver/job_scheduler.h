// Runs the tools of one build, of one project or several, up to a number at
// a time, and reports each on the build's thread once it has ended.
#ifndef ORLIXMAKE_DRIVER_JOB_SCHEDULER_H_
#define ORLIXMAKE_DRIVER_JOB_SCHEDULER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "boundary/host_string.h"
#include "driver/context.h"
#include "driver/failed_outputs.h"
#include "runner/command_runner.h"

namespace orlix {

// Told of each tool of its steps as it ends, on the build's thread, before
// the host hears of it, with the command that ran, and again once the host
// has heard of it (what the host did to the step's output then, such as
// setting its time, is part of the step).
class StepListener {
 public:
  virtual ~StepListener() = default;
  virtual void StepEnded(const ProjectNode* node, uint32_t exitCode, const std::string& ran) = 0;
  virtual void StepReported(const ProjectNode* node) = 0;
};

class JobScheduler {
 public:
  // Up to slots tools at once (at least 1), as many as the context's runner
  // has room for; with the context's jobserver, one more than the tokens
  // it hands out. context: what the tools of every project share (runner,
  // options, abort flag, disk, messages, jobserver) and the project of
  // Start without one. listener, when given, hears of the ends of that
  // project's tools.
  JobScheduler(const DriverContext& context, size_t slots, StepListener* listener = nullptr);
  // A build that ends early (memory ran out) leaves no tool behind: those
  // still running are ended and waited for, not reported, and what they
  // changed of their outputs is settled as for any failed tool; every token
  // goes back.
  ~JobScheduler();
  JobScheduler(const JobScheduler&) = delete;
  JobScheduler& operator=(const JobScheduler&) = delete;

  // Whether a tool may start now: a slot is free and, beside a running
  // tool, a token is held for it (taken here when there is one). Never
  // waits.
  bool MayStart();
  // Waits until a tool ends, and reports it, or, while a slot is free,
  // until a token may be there. At once when no tool runs.
  void AwaitChange();
  // Waits until a tool may start, reporting the tools that end meanwhile.
  void WaitForSlot();
  // Waits until a tool ends, and reports it, for a run with nothing to
  // start until then: the tokens are not watched, as nothing would take
  // one. At once when no tool runs.
  void AwaitEnd();
  // Starts command, the tool of project's node, in project's ProjectDir;
  // MayStart or WaitForSlot must have said yes. output: the file the step
  // writes, as this process names it ("" when it cannot be told), watched
  // while the tool runs. listener, when given, hears of its end. With one
  // slot it waits for the tool and reports it before it returns, so that
  // the hooks come in the order of a build without jobs.
  void Start(const DriverContext& project, StepListener* listener, const String& command,
             const ProjectNode* node, const std::string& output);
  // The same for the project of the scheduler's context and its listener.
  void Start(const String& command, const ProjectNode* node, const std::string& output);
  // Reports the tools that have ended, without waiting.
  void ReportEnded();
  // Waits for every running tool and reports it.
  void Drain();
  // Drain, then ends the tools that outlived their wait and settles what
  // they left of their outputs: the end of a build.
  void Finish();
  // Finish, then how the build ended: aborted, stopped by the failure
  // limit before everything was handed on, or finished.
  OrlixOutcome Conclude(bool everythingHandedOn);

  // How many tools run.
  size_t Running() const { return jobs_.size() - idle_.size(); }
  // Whether the failure limit was reached: nothing more may start.
  bool Stopped() const;
  // The tools started, failed, and the links that succeeded, so far; the
  // state is left NONE.
  OrlixOutcome Counts() const;

 private:
  struct Job {
    const DriverContext* project = nullptr;
    StepListener* listener = nullptr;
    const ProjectNode* node = nullptr;
    std::string command;  // for a listener, which hears what ran
    WatchedOutput output;
  };

  // Waits at most timeoutMilliseconds (negative: until one ends, or tokens,
  // when given, may have one) and reports every tool that has ended.
  void Collect(int timeoutMilliseconds, const JobTokens* tokens);
  // What a tool's end means for its step, before the host hears of it.
  void StepEnded(const Job& job, const CommandResult& result);
  // Gives back the tokens that the running tools no longer need: one
  // fewer than they are.
  void GiveSpareTokens();
  // Ends the tools that outlived their wait, and settles their outputs.
  void EndAbandoned();

  const DriverContext& context_;
  StepListener* listener_;
  CommandRunner& runner_;
  std::vector<Job> jobs_;  // one per slot; a running tool's tag is its job
  std::vector<Job*> idle_;
  std::vector<WatchedOutput> abandoned_;  // of tools that outlived their wait
  size_t heldTokens_ = 0;                 // taken from context_.tokens
  int32_t started_ = 0;
  int32_t failures_ = 0;
  int32_t linked_ = 0;
};

}  // namespace orlix

#endif  // ORLIXMAKE_DRIVER_JOB_SCHEDULER_H_
