#include "host/interrupt.h"

#include <pthread.h>

#include <chrono>
#include <utility>

namespace orlix {

InterruptWatcher::InterruptWatcher(std::function<void()> abort) : abort_(std::move(abort)) {
  sigemptyset(&signals_);
  sigaddset(&signals_, SIGINT);
  sigaddset(&signals_, SIGTERM);
  sigaddset(&signals_, SIGHUP);
  sigaddset(&signals_, SIGUSR1);  // Stop's wake-up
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
  stopped_.notify_all();
  pthread_kill(thread_.native_handle(), SIGUSR1);
  thread_.join();
}

void InterruptWatcher::Watch() {
  int signal = 0;
  sigwait(&signals_, &signal);
  if (signal == SIGUSR1) return;
  interrupted_ = true;
  std::unique_lock<std::mutex> guard(lock_);
  while (!stopping_) {
    guard.unlock();
    abort_();
    guard.lock();
    stopped_.wait_for(guard, std::chrono::milliseconds(100), [this] { return stopping_; });
  }
}

}  // namespace orlix
