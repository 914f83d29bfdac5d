#include "host/interrupt.h"

namespace orlix {

void InterruptWatcher::Stop() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (stopping_) return;
    stopping_ = true;
  }
  // Once stopping, Deliver starts no thread: thread_ stays as it is.
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopped_ = true;
  }
  changed_.notify_all();
  StopPlatform();
}

bool InterruptWatcher::Deliver(int event) {
  std::unique_lock<std::mutex> guard(lock_);
  // Once stopping, nothing is an interrupt any more; after the first, the
  // calls of abort are under way.
  if (stopping_) return false;
  if (signal_ == 0) {
    event_ = event;
    signal_ = SignalOf(event);
    changed_.notify_all();
    // The thread that calls abort is started by the first signal alone: a
    // run without one never waits for its end (two wake-ups of threads,
    // a twentieth of a no-op's time).
    try {
      thread_ = std::thread([this] { Watch(); });
    } catch (...) {
      // No thread to be had: the tools are ended once, from here.
      guard.unlock();
      abort_();
      guard.lock();
    }
  }
  if (EndsProcessOnReturn(event)) changed_.wait(guard, [this] { return stopped_; });
  return true;
}

void InterruptWatcher::Watch() {
  std::unique_lock<std::mutex> guard(lock_);
  while (!stopping_) {
    guard.unlock();
    abort_();
    guard.lock();
    changed_.wait_for(guard, std::chrono::milliseconds(100), [this] { return stopping_; });
  }
}

bool InterruptWatcher::Pause(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> guard(lock_);
  changed_.wait_for(guard, timeout, [this] { return signal_ != 0 || stopping_; });
  return signal_ != 0;
}

std::string InterruptWatcher::Description() const { return Describe(event_); }

}  // namespace orlix
