// What orlixmake's output goes to, as far as its status line cares.
// terminal-posix.cpp and terminal-win32.cpp.
#ifndef ORLIXMAKE_HOST_TERMINAL_H_
#define ORLIXMAKE_HOST_TERMINAL_H_

#include <cstdio>

namespace orlix {

struct Terminal {
  // A terminal that takes a line rewritten in place and colours through
  // escape sequences: on POSIX a terminal whose TERM is set and not "dumb";
  // on Windows a console that takes virtual-terminal sequences (asked to
  // here; an older console shows plain lines).
  bool smart = false;
  int width = 0;  // its columns; 0 when not known
};

// The terminal at out; not smart for a file or a pipe.
Terminal TerminalAt(std::FILE* out);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_TERMINAL_H_
