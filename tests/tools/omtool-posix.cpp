#include <fcntl.h>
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
  while (nanosleep(&t, &t) != 0) {
  }
}

uint32_t ProcessId() { return static_cast<uint32_t>(getpid()); }

uint32_t StartSleeper(const char* self, int milliseconds) {
  std::string ms = std::to_string(milliseconds);
  char sleep[] = "sleep";
  char* argv[] = {const_cast<char*>(self), sleep, &ms[0], nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, self, nullptr, nullptr, argv, environ) != 0) return 0;
  return static_cast<uint32_t>(pid);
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

}  // namespace omtool
