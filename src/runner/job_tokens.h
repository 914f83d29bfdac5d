// Job slots that another process hands out, as make's jobserver does: a
// build runs one tool on the slot it was given, and each tool beside it on
// a token taken here. JobServer is the OS's; the scheduler's suites put a
// source of their own in its place.
#ifndef ORLIXMAKE_RUNNER_JOB_TOKENS_H_
#define ORLIXMAKE_RUNNER_JOB_TOKENS_H_

#include <cstdint>

namespace orlix {

class JobTokens {
 public:
  virtual ~JobTokens() = default;

  // Takes one token, without waiting; false when none is there now (or the
  // source no longer hands any out).
  virtual bool TryTake() = 0;
  // Gives back one token that TryTake took.
  virtual void Give() = 0;

  // What a wait for tools watches beside them to learn that a token may be
  // there: on POSIX a descriptor that polls readable, on Windows a
  // semaphore, whose wait the waiter undoes (it only learns, it takes
  // nothing). kNoWaitHandle for none: nothing can be waited for.
  static constexpr intptr_t kNoWaitHandle = -1;
  virtual intptr_t WaitHandle() const = 0;
};

}  // namespace orlix

#endif  // ORLIXMAKE_RUNNER_JOB_TOKENS_H_
