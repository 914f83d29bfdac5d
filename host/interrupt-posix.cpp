#include <pthread.h>
#include <signal.h>

#include <utility>

#include "host/interrupt.h"

namespace orlix {

struct InterruptWatcher::Platform {
  sigset_t signals;
  std::thread waiter;  // waits for one of signals
};

// Here, where the platform's part is known.
InterruptWatcher::InterruptWatcher(std::function<void()> abort) : abort_(std::move(abort)) {
  StartPlatform();
}

InterruptWatcher::~InterruptWatcher() {
  Stop();
  // Woken by Stop, and waited for only here: what a run does after Stop
  // does not wait for a thread to wake.
  platform_->waiter.join();
}

void InterruptWatcher::StartPlatform() {
  platform_.reset(new Platform);
  sigset_t& signals = platform_->signals;
  sigemptyset(&signals);
  for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2})
    sigaddset(&signals, s);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  platform_->waiter = std::thread([this] {
    int signal = 0;
    sigwait(&platform_->signals, &signal);
    Deliver(signal);
  });
}

void InterruptWatcher::StopPlatform() {
  // Wakes sigwait; once stopping, a signal is no longer an interrupt.
  pthread_kill(platform_->waiter.native_handle(), SIGUSR2);
}

int InterruptWatcher::SignalOf(int event) { return event; }

bool InterruptWatcher::EndsProcessOnReturn(int) { return false; }

std::string InterruptWatcher::Describe(int event) {
  static const struct {
    int signal;
    const char* words;
  } kSaid[] = {{SIGINT, "interrupted (Ctrl-C)"},
               {SIGTERM, "terminated (SIGTERM)"},
               {SIGHUP, "hung up (SIGHUP)"},
               {SIGQUIT, "quit (SIGQUIT)"},
               {SIGPIPE, "its output closed (SIGPIPE)"},
               {SIGALRM, "timed out (SIGALRM)"},
               {SIGUSR1, "stopped (SIGUSR1)"},
               {SIGUSR2, "stopped (SIGUSR2)"}};
  for (const auto& said : kSaid) {
    if (said.signal == event) return said.words;
  }
  return "ended by signal " + std::to_string(event);
}

}  // namespace orlix
