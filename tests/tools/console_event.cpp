// Sends a console control event to the console of a process, as a user's
// Ctrl-C or Ctrl-Break would: console_event PID EVENT (0 Ctrl-C, 1
// Ctrl-Break). An event reaches only the processes of a console, so this
// helper leaves its own and attaches to that of the process, which must
// have been started with one of its own. Exit code 0 when it was sent.
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const DWORD process = std::strtoul(argv[1], nullptr, 10);
  const DWORD event = std::strtoul(argv[2], nullptr, 10);
  FreeConsole();
  if (!AttachConsole(process)) return 3;
  // The event goes to every process of the console: not to this one.
  SetConsoleCtrlHandler(nullptr, TRUE);
  // Ctrl-Break goes to a process group: the one the process leads, or
  // else every process of the console.
  return GenerateConsoleCtrlEvent(event, 0) || GenerateConsoleCtrlEvent(event, process) ? 0 : 4;
}
