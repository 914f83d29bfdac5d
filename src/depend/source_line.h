// Reading source files line by line, removing comments, and recognising
// include directives.
//
// A blank is the space character alone: tabs and every other character are
// ordinary characters here, never skipped or trimmed.
#ifndef ORLIXMAKE_DEPEND_SOURCE_LINE_H_
#define ORLIXMAKE_DEPEND_SOURCE_LINE_H_

#include <cstdint>
#include <string>

#include "platform/os.h"

namespace orlix {

// Reads the next logical line, of any length, into line without its final
// "\n" (and without a carriage return just before it). False at the end of
// the file. The file is read in pieces of at most 199 bytes as fgets gives
// them; a piece of exactly 199 bytes that does not end the line is joined
// with the pieces that follow.
bool ReadLogicalLine(os::TextFile& file, std::string* line);

// Removes comments from one line, in place: a "//" that comes before every
// "/*" ends the line; otherwise every "/*" ... "*/" is removed, left to right,
// without leaving a blank, and a "//" after them stays. An unterminated "/*"
// stays as it is. Nothing is carried from one line to the next.
void StripComments(std::string* line);

enum IncludeKind : int32_t {
  kQuoted = 0,  // #include "name"
  kAngled = 1,  // #include <name>
  kSource = 2,  // the source file itself, the root of an include tree
};

struct IncludeDirective {
  int32_t kind = kSource;
  std::string name;
};

// Strips the line's comments (or leaves a line without "#", which cannot be
// one, as it is), then tells whether it is an include directive:
// blanks, "#", blanks, the exact word "include", blanks, a name between "<"
// and ">" or between double quotes, and nothing but blanks after it. The name
// must pass IsValidIncludeName. On success, result holds the kind and the
// trimmed name.
bool ParseIncludeLine(std::string* line, IncludeDirective* result);

// Trims blanks from both ends of name, in place, and accepts it unless it is
// empty or holds a blank, "*", "/", "\\" or "<".
bool IsValidIncludeName(std::string* name);

}  // namespace orlix

#endif  // ORLIXMAKE_DEPEND_SOURCE_LINE_H_
