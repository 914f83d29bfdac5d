// What the helper tool needs from the OS; omtool-posix.cpp and
// omtool-win32.cpp implement it.
#ifndef ORLIXMAKE_TESTS_TOOLS_OMTOOL_H_
#define ORLIXMAKE_TESTS_TOOLS_OMTOOL_H_

#include <cstdint>
#include <string>

namespace omtool {

// Makes standard output and error write bytes as they are, with no line-end
// translation.
void UseBinaryStreams();
void SleepMilliseconds(int milliseconds);
uint32_t ProcessId();
// Starts "self step value", which inherits this process's standard output
// and error, and returns its process id without waiting for it; 0 when it
// cannot start. daemon: the copy leaves this process's group and session
// (POSIX: setsid), as a daemon does; nothing more on Windows.
uint32_t StartCopy(const char* self, const char* step, const char* value, bool daemon);
// From here on a request to end (SIGTERM) is ignored; nothing on Windows.
void IgnoreRequestsToEnd();
// From here on a request to end creates the file path, then ends the
// process with exit code 3; nothing on Windows.
void OnRequestToEnd(const char* path);
// Closes standard output and standard error, the descriptors and the handles.
void CloseOutputs();
// Whether descriptor (POSIX) or handle value (Windows) number is open here.
bool IsOpen(uintptr_t number);
std::string CurrentDirectory();
// Whether a window this process made would be shown as it was started:
// its start asks for it hidden (Windows); POSIX has no windows to show.
bool WindowsHidden();

}  // namespace omtool

#endif  // ORLIXMAKE_TESTS_TOOLS_OMTOOL_H_
