/*
 * Answers from errno and the E codes of <cerrno>.
 */
#include <cerrno>
#include <cstring>

#include "host/system_error.h"

namespace orlix {

int LastSystemError() { return errno; }

std::string SystemErrorText(int error) { return std::strerror(error); }

std::string StartErrorText(int error, const std::string&) { return std::strerror(error); }

bool IsLengthError(int error) { return error == ENAMETOOLONG; }

// ENOTDIR counts too: looking for a/b where a is a plain file gives it.
bool IsMissingError(int error) { return error == ENOENT || error == ENOTDIR; }

}  // namespace orlix
