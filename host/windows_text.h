// Text as the Windows parts of orlixmake pass it to and from the system:
// the ANSI code page of every path the library and its tools see, the
// system's wide characters, and the system's words for an error.
// windows_text-win32.cpp; used by the *-win32.cpp files alone.
#ifndef ORLIXMAKE_HOST_WINDOWS_TEXT_H_
#define ORLIXMAKE_HOST_WINDOWS_TEXT_H_

#include <cstddef>
#include <string>

namespace orlix {

// The system's message for error (a GetLastError value), without its line
// end: "The system cannot find the file specified." An insert the message
// holds ("%1 is not a valid Win32 application") is filled with subject, the
// file the error is of, or with "the file" when there is none.
std::string SystemMessage(unsigned long error, const std::string& subject = "");

// ansi, in the ANSI code page, in wide characters.
std::wstring Widen(const std::string& ansi);

// The size wide characters at wide in the ANSI code page into *ansi; false
// when one of them has no character there (it would be read as another).
bool ToAnsi(const wchar_t* wide, size_t size, std::string* ansi);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_WINDOWS_TEXT_H_
