// Text as UTF-8, which what orlixmake writes for other programs to read
// (compile_commands.json: JSON is UTF-8) must be. utf8_text.cpp, and
// utf8_text-posix.cpp and utf8_text-win32.cpp for the system's own text.
#ifndef ORLIXMAKE_HOST_UTF8_TEXT_H_
#define ORLIXMAKE_HOST_UTF8_TEXT_H_

#include <string>

namespace orlix {

// Whether text is well-formed UTF-8: no stray or missing continuation
// byte, no overlong form, no surrogate, nothing past U+10FFFF.
bool IsUtf8(const std::string& text);

// text, as the system names files and writes command lines, in UTF-8 into
// *utf8: on POSIX a name is its bytes, taken only when they are UTF-8
// already; on Windows the letters of the ANSI code page, turned into UTF-8.
// False when text cannot be written so.
bool SystemTextAsUtf8(const std::string& text, std::string* utf8);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_UTF8_TEXT_H_
