// Steps that make files before a configuration's compiles (a generated
// config.h). A step runs when one of its outputs is missing or is not as
// the log says it was made, or when its command or one of its inputs
// changed since its last successful run; in the order of their
// dependencies (a step that reads another's output runs after it), up to
// a number of them at once.
#ifndef ORLIXMAKE_HOST_STEPS_H_
#define ORLIXMAKE_HOST_STEPS_H_

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "host/build_log.h"
#include "host/project_settings.h"
#include "host/status.h"
#include "runner/runner_pool.h"

namespace orlix {

// For each step, the steps it waits for: those that write one of its
// inputs. False, with error set, for a file that two steps write or steps
// that wait for each other.
bool OrderSteps(const std::vector<StepSpec>& steps, std::vector<std::vector<size_t>>* waitsFor,
                std::string* error);

// Removes the file at path when the project may (Removals::Remove).
using Remover = std::function<bool(const std::string& path, std::string* kept)>;

// Runs steps whose commands are final (placeholders filled in) in dir, the
// project's directory, where their paths are relative to; keeps what they
// made in log, and removes what a failed one changed through remove.
class StepRunner {
 public:
  StepRunner(std::vector<StepSpec> steps, const std::string& dir, BuildLog& log, Status& status,
             Remover remove);

  // Whether the steps can be ordered; false with error set otherwise.
  bool Order(std::string* error);
  // Runs each step that must run, up to jobs at once; says why each runs
  // when explain. False when one failed (said through status), or
  // Terminate was called; the outputs a failed or ended step changed are
  // removed.
  bool Run(int jobs, bool explain);
  // Why step must run, or "" when the log vouches for it; an input that is
  // missing is a reason too.
  std::string WhyRun(size_t step) const;
  // Ends the running steps; from any thread.
  void Terminate();

  int ran() const { return ran_; }
  int failed() const { return failed_; }
  const std::vector<StepSpec>& steps() const { return steps_; }
  // "GEN src/config.h": the label of step in the status line.
  std::string Label(size_t step) const;

 private:
  // A step's run: what its outputs were before it, to tell what it changed.
  struct Running {
    size_t step;
    CSingleCmder* runner;
    std::string record;  // what the log is to keep, taken before it ran
    std::vector<bool> existed;
    std::vector<OutputIdentity> before;
  };
  std::string InDir(const std::string& path) const;
  // The command and the identities of the inputs, as the log keeps them;
  // false with missing set for an input that is not there.
  bool Record(size_t step, std::string* record, std::string* missing) const;
  enum class State { kWaiting, kRunning, kDone, kFailed };
  // Whether step waits only for steps that are done; one that waits for a
  // failed step fails too.
  bool Ready(size_t step);
  // Starts each ready step that must run, while a runner is idle.
  void StartReady(bool explain);
  // Waits for a running step to end, and takes what each that ended did.
  void CollectFinished();
  void Start(size_t step, CSingleCmder* runner);
  // What the step's tool did: its outputs logged, or what it changed removed.
  bool Finished(Running& run);
  void RemoveChanged(const Running& run);
  // Waits until the file system stamps files later than every output of
  // the steps.
  void AwaitTickAfterOutputs() const;

  std::vector<StepSpec> steps_;
  std::vector<std::vector<size_t>> waitsFor_;
  const std::string dir_;
  BuildLog& log_;
  Status& status_;
  Remover remove_;
  RunnerPool runners_;
  // The course of Run.
  std::vector<State> states_;
  std::vector<CSingleCmder*> idle_;
  std::vector<Running> running_;
  std::atomic<bool> terminated_{false};
  int ran_ = 0;
  int failed_ = 0;
  int started_ = 0;   // steps started, for the status line
  int finished_ = 0;  // and those that ended
  int total_ = 0;
};

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_STEPS_H_
