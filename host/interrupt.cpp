#include "host/interrupt.h"

#include <pthread.h>

#include <chrono>
#include <utility>

namespace orlix {

InterruptWatcher::InterruptWatcher(std::function<void()> abort) : abort_(std::move(abort)) {
  sigemptyset(&signals_);
  for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2})
    sigaddset(&signals_, s);
  pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
  thread_ = std::thread([this] { Watch(); });
}

InterruptWatcher::~InterruptWatcher() { Stop(); }

void InterruptWatcher::Stop() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (stopping_) return;
    stopping_ = true;
  }
  changed_.notify_all();
  // Wakes sigwait; once stopping, a signal is no longer an interrupt.
  pthread_kill(thread_.native_handle(), SIGUSR2);
  thread_.join();
}

void InterruptWatcher::Watch() {
  int signal = 0;
  sigwait(&signals_, &signal);
  std::unique_lock<std::mutex> guard(lock_);
  if (stopping_) return;
  signal_ = signal;
  changed_.notify_all();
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

}  // namespace orlix
