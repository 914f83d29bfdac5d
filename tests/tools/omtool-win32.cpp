/*
 * Implements the helper tool's OS functions with Win32 and C runtime calls; the two functions for
 * requests to end do nothing here.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/tools/omtool.h"

namespace omtool {

void UseBinaryStreams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

void SleepMilliseconds(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }

uint32_t ProcessId() { return GetCurrentProcessId(); }

uint32_t StartCopy(const char* self, const char* step, const char* value, bool) {
  // Self and value are quoted so that spaces do not split them: sleep with 500 gives "omtool.exe"
  // sleep "500".
  std::string command = "\"" + std::string(self) + "\" " + step + " \"" + value + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  // The handles named below are used only with this flag, and the copy can write to them only
  // because CreateProcessA is told to inherit handles.
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info = {};
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &info))
    return 0;
  // Closing these handles does not end the copy; its id stays in info.
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return info.dwProcessId;
}

void IgnoreRequestsToEnd() {}

void OnRequestToEnd(const char*) {}

void CloseOutputs() {
  std::fflush(stdout);
  std::fflush(stderr);
  std::fclose(stdout);
  std::fclose(stderr);
  CloseHandle(GetStdHandle(STD_OUTPUT_HANDLE));
  CloseHandle(GetStdHandle(STD_ERROR_HANDLE));
}

bool IsOpen(uintptr_t number) {
  DWORD flags = 0;
  return GetHandleInformation(reinterpret_cast<HANDLE>(number), &flags) != 0;
}

std::string CurrentDirectory() {
  char buffer[MAX_PATH];
  DWORD n = GetCurrentDirectoryA(MAX_PATH, buffer);
  // On success n leaves out the terminating NUL; on failure it is 0, which gives an empty string.
  return std::string(buffer, n);
}

bool WindowsHidden() {
  // What ShowWindow(SW_SHOWDEFAULT), as a program shows its first window,
  // takes from the start.
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  GetStartupInfoA(&startup);
  // wShowWindow means something only when the flag is set. SW_HIDE is 0, so without the flag test
  // an unset field would pass for hidden.
  return (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 && startup.wShowWindow == SW_HIDE;
}

}  // namespace omtool
