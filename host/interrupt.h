// Turns what would end orlixmake from outside (a signal on POSIX; Ctrl-C,
// Ctrl-Break, a closed console window, a log-off or shutdown on Windows)
// into calls of an abort function from a thread of its own, so that the
// build thread is never interrupted inside the library and no tool outlives
// orlixmake. interrupt.cpp holds what the systems share; interrupt-posix.cpp
// and interrupt-win32.cpp how each is told.
#ifndef ORLIXMAKE_HOST_INTERRUPT_H_
#define ORLIXMAKE_HOST_INTERRUPT_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace orlix {

class InterruptWatcher {
 public:
  // Starts watching. On POSIX, blocks HUP, INT, QUIT, TERM, PIPE, ALRM,
  // USR1 and USR2 (every signal that ends a program by default and is sent
  // to stop one) in the calling thread, which every later thread inherits;
  // on Windows, takes the console's control events. When one comes it calls
  // abort, and calls it again every 100 ms until Stop, so that a tool that
  // starts just after the first call is ended too.
  explicit InterruptWatcher(std::function<void()> abort);
  ~InterruptWatcher();
  InterruptWatcher(const InterruptWatcher&) = delete;
  InterruptWatcher& operator=(const InterruptWatcher&) = delete;

  // The signal that came, as POSIX numbers it (a Windows event as the
  // signal a POSIX system would send: SIGINT for Ctrl-C, SIGTERM for the
  // others); 0 while none has.
  int signal() const { return signal_.load(); }
  bool interrupted() const { return signal() != 0; }
  // How orlixmake says what ended it: "interrupted (Ctrl-C)".
  std::string Description() const;
  // Waits until a signal comes or for at most timeout, whichever is
  // first; whether a signal came. What waits for anything else than a tool
  // waits through this, so that a signal ends every wait at once.
  bool Pause(std::chrono::milliseconds timeout);
  // Ends the watching: abort is called no more, and no signal is an
  // interrupt from then on (on POSIX, the thread that waits for signals is
  // told to end, and waited for when the watcher goes); idempotent. On
  // Windows, a closed console window ends the process once its handler
  // returns: the handler waits for this, so that orlixmake has ended its
  // tools and said so first.
  void Stop();

  // What the system's handler does when event comes (a signal number on
  // POSIX, a console control event on Windows): says that it came, once,
  // and starts the calls of abort. Whether it was taken.
  bool Deliver(int event);

 private:
  struct Platform;  // what the system tells the events through
  void Watch();
  // Starts and ends the system's side.
  void StartPlatform();
  void StopPlatform();
  // What the system's side knows of an event: the signal it stands for,
  // how it is said, and whether the system ends the process once the
  // handler of the event returns.
  static int SignalOf(int event);
  static std::string Describe(int event);
  static bool EndsProcessOnReturn(int event);

  std::function<void()> abort_;
  std::unique_ptr<Platform> platform_;
  std::atomic<int> signal_{0};
  int event_ = 0;  // as the system told it, for its description
  std::mutex lock_;
  std::condition_variable changed_;  // a signal came, or Stop
  bool stopping_ = false;
  bool stopped_ = false;  // Stop has ended the calls of abort
  std::thread thread_;  // calls abort; started by the first signal
};

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_INTERRUPT_H_
