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

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_SYSTEM_ERROR_H_
