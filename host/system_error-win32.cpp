/*
 * Carries GetLastError's DWORD as an int and casts it back for SystemMessage.
 */
#include <windows.h>

#include "host/system_error.h"
#include "host/windows_text.h"

namespace orlix {

int LastSystemError() { return static_cast<int>(GetLastError()); }

std::string SystemErrorText(int error) { return SystemMessage(static_cast<DWORD>(error)); }

}  // namespace orlix
