/*
 * Finds out whether a stream is a console that takes escape sequences, switching that mode on
 * where it is off, and measures its window.
 */
#include <io.h>
#include <windows.h>

#include "host/terminal.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace orlix {

Terminal TerminalAt(std::FILE* out) {
  Terminal terminal;
  HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(out)));
  DWORD mode = 0;
  // GetConsoleMode fails for a file or a pipe, which leaves the defaults.
  if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode)) return terminal;
  // A console before Windows 10 refuses the mode, and shows plain lines.
  terminal.smart = (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
                   SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
  CONSOLE_SCREEN_BUFFER_INFO info;
  // Both edges are inclusive: columns 0 to 79 make 80.
  if (terminal.smart && GetConsoleScreenBufferInfo(console, &info))
    terminal.width = info.srWindow.Right - info.srWindow.Left + 1;
  return terminal;
}

}  // namespace orlix
