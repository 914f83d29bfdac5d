/*
 * Judges a stream by isatty and TERM, then asks the terminal for its size.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "host/terminal.h"

namespace orlix {

Terminal TerminalAt(std::FILE* out) {
  Terminal terminal;
  const char* term = std::getenv("TERM");
  terminal.smart = isatty(fileno(out)) != 0 && term != nullptr && std::strcmp(term, "dumb") != 0;
  winsize size;
  // When the ioctl fails, width keeps its 0.
  if (terminal.smart && ioctl(fileno(out), TIOCGWINSZ, &size) == 0) terminal.width = size.ws_col;
  return terminal;
}

}  // namespace orlix
