/*
 * Implements the helper tool's OS functions with POSIX calls; most stand alone, but OnRequestToEnd
 * leaves a path in endMarker for the signal handler MarkEnd to use later.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <ctime>
#include <string>

#include "tests/tools/omtool.h"

extern char** environ;

namespace omtool {

void UseBinaryStreams() {}

void SleepMilliseconds(int milliseconds) {
  timespec t = {milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000};
  // A signal cuts nanosleep short and leaves the remaining time in t, so the loop sleeps only the
  // rest.
  while (nanosleep(&t, &t) != 0) {
  }
}

uint32_t ProcessId() { return static_cast<uint32_t>(getpid()); }

uint32_t StartCopy(const char* self, const char* step, const char* value, bool daemon) {
  char* argv[] = {const_cast<char*>(self), const_cast<char*>(step), const_cast<char*>(value),
                  nullptr};
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (daemon) posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  // posix_spawn returns the error number itself. With no file actions the copy inherits the open
  // descriptors.
  int error = posix_spawn(&pid, self, nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  return error == 0 ? static_cast<uint32_t>(pid) : 0;
}

void IgnoreRequestsToEnd() { signal(SIGTERM, SIG_IGN); }

namespace {
const char* endMarker = nullptr;
// Runs as a signal handler, hence only async-signal-safe calls: _exit flushes no stdio buffers.
extern "C" void MarkEnd(int) {
  int fd = open(endMarker, O_WRONLY | O_CREAT, 0644);
  if (fd >= 0) close(fd);
  _exit(3);
}
}  // namespace

void OnRequestToEnd(const char* path) {
  // Set before the handler is installed, which reads it. Only the pointer is kept, so path must
  // outlive the call.
  endMarker = path;
  signal(SIGTERM, MarkEnd);
}

void CloseOutputs() {
  std::fflush(stdout);
  std::fflush(stderr);
  close(1);
  close(2);
}

bool IsOpen(uintptr_t number) { return fcntl(static_cast<int>(number), F_GETFD) != -1; }

std::string CurrentDirectory() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) ? buffer : "";
}

bool WindowsHidden() { return true; }

}  // namespace omtool
