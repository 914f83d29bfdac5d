#include <windows.h>

#include <utility>

#include "host/interrupt.h"

namespace orlix {

namespace {

// The signals a POSIX system sends where Windows sends these events: the
// exit codes are the Linux host's (130 for Ctrl-C, 143 for the others).
constexpr int kInterruptSignal = 2;   // SIGINT
constexpr int kTerminateSignal = 15;  // SIGTERM

// The watcher the console's events go to; one at a time.
std::mutex handlerLock;
InterruptWatcher* current = nullptr;

// Whether the system ends the process once the handler of event returns:
// after a closed window, a log-off or a shutdown.
bool EndsProcess(DWORD event) {
  return event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  {
    std::lock_guard<std::mutex> guard(handlerLock);
    if (current == nullptr || !current->Deliver(static_cast<int>(event))) return FALSE;
  }
  // Until the system ends the process, the main thread says how the build
  // ended and exits with its own code.
  if (EndsProcess(event)) Sleep(INFINITE);
  return TRUE;
}

}  // namespace

struct InterruptWatcher::Platform {};

// Here, where the platform's part is known.
InterruptWatcher::InterruptWatcher(std::function<void()> abort) : abort_(std::move(abort)) {
  StartPlatform();
}

InterruptWatcher::~InterruptWatcher() { Stop(); }

void InterruptWatcher::StartPlatform() {
  std::lock_guard<std::mutex> guard(handlerLock);
  current = this;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void InterruptWatcher::StopPlatform() {
  // Waits for a handler under way: it holds handlerLock while it uses this
  // watcher, and has returned from Deliver once Stop has ended the aborts.
  std::lock_guard<std::mutex> guard(handlerLock);
  SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  current = nullptr;
}

int InterruptWatcher::SignalOf(int event) {
  return event == CTRL_C_EVENT ? kInterruptSignal : kTerminateSignal;
}

bool InterruptWatcher::EndsProcessOnReturn(int event) {
  return EndsProcess(static_cast<DWORD>(event));
}

std::string InterruptWatcher::Describe(int event) {
  switch (event) {
    case CTRL_C_EVENT:
      return "interrupted (Ctrl-C)";
    case CTRL_BREAK_EVENT:
      return "terminated (Ctrl-Break)";
    case CTRL_CLOSE_EVENT:
      return "terminated (its console window was closed)";
    case CTRL_LOGOFF_EVENT:
      return "terminated (the user logged off)";
    default:
      return "terminated (the system shuts down)";
  }
}

}  // namespace orlix
