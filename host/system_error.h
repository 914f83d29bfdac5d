// The system's words for why a call failed. system_error-posix.cpp and
// system_error-win32.cpp.
#ifndef ORLIXMAKE_HOST_SYSTEM_ERROR_H_
#define ORLIXMAKE_HOST_SYSTEM_ERROR_H_

#include <string>

namespace orlix {

// The number the system gave the last failed call of this thread: errno on
// POSIX, GetLastError on Windows.
int LastSystemError();

// The system's words for error, such a number: "No such file or directory".
std::string SystemErrorText(int error);

// The system's words for why commandLine did not start (error), naming its
// program where they name a file (Windows: "%1 is not a valid Win32
// application").
std::string StartErrorText(int error, const std::string& commandLine);

// Whether error says that a path was too long for the system.
bool IsLengthError(int error);

// Whether error says that nothing is at a path (or a component of it is no
// directory): the answer of a look, where others say the look failed.
bool IsMissingError(int error);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_SYSTEM_ERROR_H_
