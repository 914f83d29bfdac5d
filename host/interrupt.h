// Turns the signals that would end orlixmake into calls of an abort
// function from a thread of its own, so that the build thread is never
// interrupted inside the library and no tool outlives orlixmake.
#ifndef ORLIXMAKE_HOST_INTERRUPT_H_
#define ORLIXMAKE_HOST_INTERRUPT_H_

#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace orlix {

class InterruptWatcher {
 public:
  // Blocks HUP, INT, QUIT, TERM, PIPE, ALRM, USR1 and USR2 (every signal
  // that ends a program by default and is sent to stop one) in the calling
  // thread, which every later thread inherits, and starts the watching
  // thread. On such a signal it calls abort, and calls it again every 100 ms
  // until Stop, so that a tool that starts just after the first call is
  // ended too.
  explicit InterruptWatcher(std::function<void()> abort);
  ~InterruptWatcher();
  InterruptWatcher(const InterruptWatcher&) = delete;
  InterruptWatcher& operator=(const InterruptWatcher&) = delete;

  // The signal that came; 0 while none has.
  int signal() const { return signal_.load(); }
  bool interrupted() const { return signal() != 0; }
  // Waits until a signal comes or for at most timeout, whichever is
  // first; whether a signal came. What waits for anything else than a tool
  // waits through this, so that a signal ends every wait at once.
  bool Pause(std::chrono::milliseconds timeout);
  // Ends the watching thread; idempotent.
  void Stop();

 private:
  void Watch();

  std::function<void()> abort_;
  sigset_t signals_;
  std::atomic<int> signal_{0};
  std::mutex lock_;
  std::condition_variable changed_;  // a signal came, or Stop
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_INTERRUPT_H_
