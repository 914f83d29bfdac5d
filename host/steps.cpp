/*
 * Orders a project's steps by their inputs and outputs, decides which must run, and runs them
 * several at once. Order must come before Run, as it fills the waitsFor_ that Ready goes by. Run
 * alternates StartReady, which settles or starts the steps whose turn has come, with
 * CollectFinished, which waits for running ones and has Finished judge them. A step is up to date
 * when the log holds, for each output, the file's present identity and the present record of
 * command and inputs; Finished logs both after a success. A failure or Terminate stops new starts,
 * but running steps are still collected.
 */
#include "host/steps.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>
#include <thread>
#include <utility>

#include "depend/paths.h"
#include "driver/dependency_order.h"
#include "host/command_text.h"
#include "host/outputs.h"
#include "host/system_error.h"
#include "platform/os.h"

namespace orlix {

namespace {

// The lines of a log record: the command, then one for each input.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t begin = 0;
  for (size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1)
    lines.push_back(text.substr(begin, end - begin));
  // Added even when empty, so that there is at least one line and WhatChanged may call front().
  lines.push_back(text.substr(begin));
  return lines;
}

// Why a step whose record was before and is now must run again.
std::string WhatChanged(const std::string& before, const std::string& now) {
  const std::vector<std::string> old = Lines(before), current = Lines(now);
  if (old.front() != current.front()) return "its command changed";
  // Inputs are compared by position, so one added in the middle is named as changed. The name is
  // what stands before the first tab of its line.
  for (size_t i = 1; i < current.size(); ++i) {
    if (i >= old.size() || old[i] != current[i])
      return "its input " + current[i].substr(0, current[i].find('\t')) + " changed";
  }
  // Every present line is as it was, so the old record was longer: inputs were dropped from the
  // end.
  return "its inputs changed";
}

}  // namespace

bool OrderSteps(const std::vector<StepSpec>& steps, std::vector<std::vector<size_t>>* waitsFor,
                std::string* error) {
  // Maps each output, in normalized form, to the index of the step that writes it. A path may have
  // one writer only, or it would be unclear which step a reader waits for.
  std::map<std::string, size_t> writer;
  for (size_t s = 0; s < steps.size(); ++s) {
    for (const std::string& output : steps[s].outputs) {
      auto made = writer.emplace(NormalizePath(output), s);
      if (!made.second) {
        *error = steps[s].where + ": error: the step's output " + output +
                 " is also an output of the step at " + steps[made.first->second].where;
        return false;
      }
    }
  }
  waitsFor->assign(steps.size(), {});
  for (size_t s = 0; s < steps.size(); ++s) {
    for (const std::string& input : steps[s].inputs) {
      auto made = writer.find(NormalizePath(input));
      // An input that no step writes is an ordinary file and adds no wait; whether it exists is
      // asked when the step's turn comes.
      if (made != writer.end()) (*waitsFor)[s].push_back(made->second);
    }
  }
  // The return type is spelled out because the lambda would otherwise return a copy of the list,
  // not a reference into waitsFor.
  const DependsOn dependsOn = [waitsFor](size_t step) -> const std::vector<size_t>& {
    return (*waitsFor)[step];
  };
  // Wanted only by the call: what matters here is whether there is a cycle, as Run goes by
  // waitsFor.
  std::vector<size_t> order;
  const std::vector<size_t> cycle =
      DependencyOrder(steps.size(), dependsOn, AllNodes(steps.size()), &order);
  if (!cycle.empty()) {
    *error = steps[cycle.front()].where + ": error: steps wait for each other's outputs";
    return false;
  }
  return true;
}

StepRunner::StepRunner(std::vector<StepSpec> steps, const std::string& dir, BuildLog& log,
                       Status& status, Remover remove)
    : steps_(std::move(steps)), dir_(dir), log_(log), status_(status), remove_(std::move(remove)) {}

bool StepRunner::Order(std::string* error) { return OrderSteps(steps_, &waitsFor_, error); }

std::string StepRunner::InDir(const std::string& path) const {
  // dir_ is put in front as it is, so it must bring its own trailing "/".
  return !path.empty() && os::IsAbsolutePath(path) ? path : dir_ + path;
}

std::string StepRunner::Label(size_t step) const {
  const std::vector<std::string>& outputs = steps_[step].outputs;
  if (outputs.empty()) return "GEN " + steps_[step].command;
  // Named from the project's directory where it lies below it.
  const std::string& output = outputs.front();
  // With dir_ "/p/lib/", the output "/p/lib/gen/a.h" is shown as "GEN gen/a.h"; a relative one is
  // shown as written.
  const bool below = output.compare(0, dir_.size(), dir_) == 0;
  return "GEN " + (below ? output.substr(dir_.size()) : output);
}

// Builds the text the log keeps for a step: its command, then a line with name, size and time for
// each input. At the first input that is not there it stops, names it in missing and leaves record
// incomplete.
bool StepRunner::Record(size_t step, std::string* record, std::string* missing) const {
  *record = steps_[step].command;
  for (const std::string& input : steps_[step].inputs) {
    OutputIdentity identity;
    if (!IdentityOf(InDir(input), &identity)) {
      *missing = input;
      return false;
    }
    *record += "\n" + input + "\t" + std::to_string(identity.size) + "\t" +
               std::to_string(identity.modified);
  }
  return true;
}

// An empty answer means up to date. Every output has its own log entry with the whole record, so
// one missing, altered or unlogged output is enough to run the step again.
std::string StepRunner::WhyRun(size_t step) const {
  std::string record, missing;
  if (!Record(step, &record, &missing)) return "its input " + missing + " does not exist";
  for (const std::string& output : steps_[step].outputs) {
    OutputIdentity now;
    if (!IdentityOf(InDir(output), &now)) return "its output " + output + " is missing";
    const LogEntry* entry = log_.Find(InDir(output));
    if (entry == nullptr) return output + " is not in the build log (never made by this step)";
    if (entry->identity != now) return output + " changed since the step made it";
    if (entry->command != record) return WhatChanged(entry->command, record);
  }
  return "";
}

void StepRunner::Terminate() {
  // Set before the tools are stopped, so that Finished takes their ends for an interruption and
  // not for failures.
  terminated_ = true;
  runners_.TerminateAll();
}

void StepRunner::Start(size_t step, CSingleCmder* runner) {
  Running run{step, runner, "", {}, {}};
  std::string missing;
  // Taken before the command starts: an input changed while it runs then differs from the logged
  // record, and the next run makes the step again.
  Record(step, &run.record, &missing);
  for (const std::string& output : steps_[step].outputs) {
    OutputIdentity identity;
    // existed and before run parallel to the step's outputs; RemoveChanged compares with them by
    // index.
    run.existed.push_back(IdentityOf(InDir(output), &identity));
    run.before.push_back(identity);
    std::error_code ignored;  // the step says what it cannot write
    std::filesystem::create_directories(std::filesystem::path(InDir(output)).parent_path(),
                                        ignored);
  }
  // Run counts before anything has run, but a step's output can make a later step out of date.
  // With 1 counted and 1 started, a second start raises the total to 2.
  if (total_ <= started_) total_ = started_ + 1;
  ++started_;
  status_.Started(finished_, total_, Label(step));
  // A step's command is shell text, as a make recipe is.
  runner->Start(ShellCommandLine(steps_[step].command).c_str(), dir_.c_str(), nullptr);
  running_.push_back(std::move(run));
}

void StepRunner::RemoveChanged(const Running& run) {
  const std::vector<std::string>& outputs = steps_[run.step].outputs;
  for (size_t o = 0; o < outputs.size(); ++o) {
    OutputIdentity now;
    if (!IdentityOf(InDir(outputs[o]), &now)) continue;
    if (run.existed[o] && now == run.before[o]) continue;  // the step left it as it was
    // Forgotten before the removal is tried, so that an output that has to stay is not taken for a
    // finished one: WhyRun finds no entry and the step runs again.
    log_.Forget(InDir(outputs[o]));
    std::string kept;
    if (remove_(InDir(outputs[o]), &kept)) {
      status_.Line("orlixmake: removed " + outputs[o] + ", which the step had begun");
    } else if (!kept.empty()) {
      status_.Line("orlixmake: kept " + outputs[o] + ", which the step had begun: " + kept);
    }
  }
}

bool StepRunner::Finished(Running& run) {
  uint32_t processId = 0, exitCode = 0;
  run.runner->GetResult(&processId, &exitCode);
  const StepSpec& step = steps_[run.step];
  const std::string& said = run.runner->GetOutput();
  std::string why;
  // After Terminate even a step that exited 0 counts as unfinished: its changed outputs go, and
  // nothing is logged or shown as failed.
  if (terminated_) {
    RemoveChanged(run);
    return false;
  }
  // With no process, exitCode holds the error of the start instead of a tool's exit code.
  if (processId == 0) {
    why = "the step did not start: " + StartErrorText(static_cast<int>(exitCode), step.command);
  } else if (run.runner->Abandoned()) {
    // As a tool's is said: its exit code is none the step gave.
    why = "it closed its output but did not end in time";
  } else if (exitCode != 0) {
    why = "exit code " + std::to_string(exitCode);
  }
  // Looked at only when nothing went wrong before; the first output that is missing makes the step
  // a failure despite its exit code.
  for (size_t o = 0; why.empty() && o < step.outputs.size(); ++o) {
    OutputIdentity identity;
    if (!IdentityOf(InDir(step.outputs[o]), &identity))
      why = "the step exited 0 but did not write " + step.outputs[o];
  }
  if (!why.empty()) {
    ++failed_;
    status_.Failed(++finished_, total_, Label(run.step), why, step.command, said);
    RemoveChanged(run);
    return false;
  }
  for (const std::string& output : step.outputs) {
    OutputIdentity identity;
    // The identity is read after the run and the record comes from Start; these are the two things
    // WhyRun compares next time.
    if (IdentityOf(InDir(output), &identity)) log_.Record(InDir(output), run.record, identity);
  }
  ++ran_;
  status_.Ended(++finished_, total_, Label(run.step), said);
  return true;
}

// True only for a step still waiting whose every predecessor is done, whether it ran or was up to
// date.
bool StepRunner::Ready(size_t step) {
  if (states_[step] != State::kWaiting) return false;
  bool ready = true;
  for (size_t w : waitsFor_[step]) {
    if (states_[w] == State::kFailed) states_[step] = State::kFailed;
    ready = ready && states_[w] == State::kDone;
  }
  return ready && states_[step] == State::kWaiting;
}

void StepRunner::StartReady(bool explain) {
  for (size_t s = 0; s < steps_.size() && failed_ == 0 && !terminated_ && !idle_.empty(); ++s) {
    if (!Ready(s)) continue;
    const std::string why = WhyRun(s);
    std::string record, missing;
    if (why.empty()) {
      states_[s] = State::kDone;
      // The loop's ++s wraps this to 0. If step 0 waits for step 2 and step 2 is up to date, the
      // new pass reaches step 0. Each restart takes one step out of waiting, so they come to an
      // end.
      s = static_cast<size_t>(-1);  // what waited for it may be ready now
    } else if (!Record(s, &record, &missing)) {
      // Every step this one waits for is done by now, so waiting longer would not bring the input.
      ++failed_;
      status_.Failed(++finished_, total_, Label(s),
                     "its input " + missing + " does not exist, and no step makes it",
                     steps_[s].command, "");
      states_[s] = State::kFailed;
    } else {
      if (explain) status_.Line("orlixmake explain: " + Label(s) + ": " + why);
      Start(s, idle_.back());
      idle_.pop_back();
      states_[s] = State::kRunning;
    }
  }
}

void StepRunner::CollectFinished() {
  std::vector<CSingleCmder*> runners;
  for (const Running& r : running_) runners.push_back(r.runner);
  CSingleCmder::WaitForAny(runners.data(), runners.size(), -1);
  // Goes from the back, so that an erase does not move the entries still to be looked at. run
  // refers to the erased entry, so its runner is given back first.
  for (size_t r = running_.size(); r > 0; --r) {
    Running& run = running_[r - 1];
    if (!run.runner->Done()) continue;
    states_[run.step] = Finished(run) ? State::kDone : State::kFailed;
    idle_.push_back(run.runner);
    running_.erase(running_.begin() + static_cast<ptrdiff_t>(r - 1));
  }
}

bool StepRunner::Run(int jobs, bool explain) {
  states_.assign(steps_.size(), State::kWaiting);
  idle_.clear();
  // No more runners than steps: most projects have none.
  const size_t runners = std::min(jobs > 0 ? static_cast<size_t>(jobs) : 1, steps_.size());
  // Uses as many runners as Reserve returns. They are pushed last to first, so that back() hands
  // out runner 0 first.
  for (size_t r = runners > 0 ? runners_.Reserve(runners) : 0; r > 0; --r)
    idle_.push_back(&runners_.at(r - 1));
  total_ = 0;
  for (size_t s = 0; s < steps_.size(); ++s) total_ += WhyRun(s).empty() ? 0 : 1;
  // StartReady follows each collection, as a finished step frees a runner and may make others
  // ready. The loop ends when nothing runs even after that.
  for (StartReady(explain); !running_.empty(); StartReady(explain)) CollectFinished();
  runners_.EndAbandoned();
  if (ran_ > 0) AwaitTickAfterOutputs();
  return failed_ == 0 && !terminated_;
}

void StepRunner::AwaitTickAfterOutputs() const {
  // A compile stamps its object with the time it started; one that starts
  // in the tick a step wrote a header in would find the header newer than
  // the object on every later build. The clock's tick is a few ms at most.
  int64_t latest = 0;
  for (const StepSpec& step : steps_) {
    for (const std::string& output : step.outputs) {
      OutputIdentity identity;
      if (IdentityOf(InDir(output), &identity)) latest = std::max(latest, identity.modified);
    }
  }
  // The bound keeps an output with a time far ahead of the clock from holding up the build
  // forever: after 2000 sleeps of at least 1 ms it goes on anyway.
  for (int waited = 0; waited < 2000; ++waited) {
    const int64_t now = log_.FileSystemNow();
    // Equal times are still the same tick, so only a later one will do; a time of 0 ends the wait
    // at once.
    if (now == 0 || now > latest) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace orlix
