#include "runner/single_cmder.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <new>
#include <thread>

namespace orlix {

namespace {

// How often a waiting run looks again at what another thread may have asked
// of it (Terminate), and at a child whose end the OS cannot signal.
constexpr int64_t kRecheckMilliseconds = 50;

}  // namespace

const char CSingleCmder::kStatusLostLine[] =
    "\n[the tool's exit status was lost: another wait of this process took it]\n";

void CSingleCmder::OnError(const char*) {}

void CSingleCmder::GetResult(uint32_t* processId, uint32_t* exitCode) {
  *processId = processId_;
  *exitCode = exitCode_;
}

int64_t CSingleCmder::NowMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void CSingleCmder::Run(const char* commandLine, const char* workingDirectory,
                       const char* environment) {
  Start(commandLine, workingDirectory, environment);
  CSingleCmder* self = this;
  while (!Done()) WaitForAny(&self, 1, -1);
}

void CSingleCmder::Start(const char* commandLine, const char* workingDirectory,
                         const char* environment) {
  output_.Clear();
  abandoned_ = false;
  childEnded_ = false;
  childEndedAt_ = 0;
  outputClosedAt_ = 0;
  stirred_ = true;
  {
    std::lock_guard<std::mutex> guard(lock_);
    terminated_ = false;
    killAt_ = 0;
    starting_ = true;
    terminateStarted_ = false;
  }
  uint32_t error;
  try {
    if (readBuffer_ == nullptr) readBuffer_.reset(new char[kReadBufferSize]);
    error = StartChild(commandLine, workingDirectory, environment);
  } catch (const std::bad_alloc&) {
    error = kOutOfMemoryExitCode;  // nothing was started, nothing is held
  }
  {
    std::lock_guard<std::mutex> guard(lock_);
    starting_ = false;
    if (error == 0 && terminateStarted_) EndChild();
  }
  if (error != 0) {
    OnError("CreateProcess failed");
    FailStart(error);
    return;
  }
  running_ = true;
}

void CSingleCmder::FailStart(uint32_t error) {
  processId_ = 0;
  // A failed start must never look like a tool that succeeded.
  exitCode_ = error != 0 ? error : 1;
  running_ = false;
}

void CSingleCmder::WaitForAny(CSingleCmder* const* runners, size_t count, int timeoutMilliseconds,
                              const JobTokens* tokens) {
  const int64_t deadline =
      timeoutMilliseconds < 0 ? INT64_MAX : NowMilliseconds() + timeoutMilliseconds;
  // A run is advanced only when the last look at the runs' handles says it
  // may have changed: every wait looks at them at least once before it
  // returns, so that what has ended by then is seen by the next.
  bool looked = false;
  for (;;) {
    const int64_t now = NowMilliseconds();
    int64_t next = deadline;
    bool anyDone = false;
    for (size_t i = 0; i < count; ++i) {
      CSingleCmder* r = runners[i];
      if (r->running_ && r->MustAdvance(now)) {
        r->stirred_ = false;
        try {
          r->Advance(now);
        } catch (const std::bad_alloc&) {
          r->FailRun(kOutOfMemoryExitCode);
        }
      }
      if (!r->running_) {
        anyDone = true;
      } else {
        next = std::min(next, r->NextDeadline());
      }
    }
    const bool over = anyDone || now >= deadline;
    if (over && looked) return;
    const int64_t wait = over ? 0 : std::min(next, now + kRecheckMilliseconds) - now;
    if (AwaitEvents(runners, count, std::max<int64_t>(0, wait), tokens)) return;
    looked = true;
  }
}

bool CSingleCmder::MustAdvance(int64_t now) {
  if (stirred_ || now >= NextDeadline()) return true;
  std::lock_guard<std::mutex> guard(lock_);
  return terminated_;
}

void CSingleCmder::Advance(int64_t now) {
  if (Reading()) {
    ReadAvailable();
    if (!Reading()) outputClosedAt_ = now;
  }
  if (!childEnded_ && ChildEnded()) {
    childEnded_ = true;
    childEndedAt_ = now;
  }
  bool terminated;
  {
    std::lock_guard<std::mutex> guard(lock_);
    terminated = terminated_;
    if (terminated_ && !childEnded_ && killAt_ != 0 && now >= killAt_) {
      SignalChild(true);
      killAt_ = 0;
    }
  }
  if (childEnded_ && Reading() &&
      (terminated || now - childEndedAt_ >= static_cast<int64_t>(waitMilliseconds_))) {
    // The tool itself has ended; what still holds the pipe escaped the run
    // (a daemon, a compiler server) and must not hold the build.
    StopReading();
    outputClosedAt_ = now;
  }
  if (Reading()) return;

  if (childEnded_) {
    uint32_t exitCode;
    bool taken;
    {
      std::lock_guard<std::mutex> guard(lock_);
      taken = ReapChild(&exitCode);
    }
    if (!taken && !terminated) {
      // Never a guess: the tool may have failed, and the host is told why
      // its result is not known.
      OnError(kStatusLostLine);
      output_.Append(kStatusLostLine, sizeof kStatusLostLine - 1);
    }
    Finish(terminated ? kTerminatedExitCode : exitCode);
  } else if (now - outputClosedAt_ >= static_cast<int64_t>(waitMilliseconds_)) {
    OnError("dealing with the source file was time out!");
    {
      std::lock_guard<std::mutex> guard(lock_);
      AbandonChild();
    }
    abandoned_ = true;
    Finish(kStillActive);
  }
}

int64_t CSingleCmder::NextDeadline() const {
  const int64_t wait = static_cast<int64_t>(waitMilliseconds_);
  if (childEnded_ && Reading()) return childEndedAt_ + wait;
  if (!childEnded_ && !Reading()) return outputClosedAt_ + wait;
  return INT64_MAX;
}

void CSingleCmder::Finish(uint32_t exitCode) {
  exitCode_ = exitCode;
  running_ = false;
  output_.Finish();
}

void CSingleCmder::FailRun(uint32_t exitCode) {
  StopReading();
  {
    std::lock_guard<std::mutex> guard(lock_);
    SignalChild(true);
    uint32_t ignored;
    ReapChild(&ignored);
  }
  exitCode_ = exitCode;
  running_ = false;
}

void CSingleCmder::EndRun() {
  if (!running_) return;
  {
    std::lock_guard<std::mutex> guard(lock_);
    SignalChild(false);
  }
  for (const int64_t until = NowMilliseconds() + kKillDelayMilliseconds;
       !ChildEnded() && NowMilliseconds() < until;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  FailRun(kTerminatedExitCode);
}

int CSingleCmder::Terminate() {
  std::lock_guard<std::mutex> guard(lock_);
  if (starting_) {
    terminateStarted_ = true;
    return 1;
  }
  return EndChild() ? 1 : 0;
}

bool CSingleCmder::EndChild() {
  if (!SignalChild(false)) return false;
  // Asked again (a host repeats its Abort), the first deadline stands.
  if (!terminated_) {
    terminated_ = true;
    killAt_ = NowMilliseconds() + kKillDelayMilliseconds;
  }
  return true;
}

}  // namespace orlix
