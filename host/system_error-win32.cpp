/*
 * Takes error numbers from GetLastError and sorts or words them, cast between the int callers hold
 * and Windows' DWORD.
 */
#include <windows.h>

#include <vector>

#include "host/system_error.h"
#include "host/windows_text.h"
#include "platform/os.h"

namespace orlix {

int LastSystemError() { return static_cast<int>(GetLastError()); }

std::string SystemErrorText(int error) { return SystemMessage(static_cast<DWORD>(error)); }

std::string StartErrorText(int error, const std::string& commandLine) {
  // The first word is the program; a command line without words passes "" for it, as front() needs
  // an element.
  const std::vector<std::string> words = os::SplitCommandLine(commandLine);
  return SystemMessage(static_cast<DWORD>(error), words.empty() ? "" : words.front());
}

bool IsLengthError(int error) {
  return error == ERROR_FILENAME_EXCED_RANGE || error == ERROR_BUFFER_OVERFLOW;
}

bool IsMissingError(int error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY;
}

}  // namespace orlix
