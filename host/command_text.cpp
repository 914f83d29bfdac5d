/*
 * Both scans step CopyQuoting from an unquoted start, so they follow whatever quoting rules it
 * applies.
 */
#include "host/command_text.h"

#include <algorithm>
#include <string>

namespace orlix {

size_t FirstWordEnd(const std::string& command) {
  size_t i = command.find_first_not_of(" \t");
  Quoting quoting = Quoting::kNone;
  std::string copied;  // only the quoting matters here
  while (i < command.size() &&
         !(quoting == Quoting::kNone && (command[i] == ' ' || command[i] == '\t')))
    i = CopyQuoting(command, i, &quoting, &copied);
  // A command that is empty or all blanks leaves i at npos, which skips the loop and becomes the
  // command's length.
  return std::min(i, command.size());
}

bool QuotesClose(const std::string& text) {
  Quoting quoting = Quoting::kNone;
  std::string copied;  // only the quoting matters here
  for (size_t i = 0; i < text.size();) i = CopyQuoting(text, i, &quoting, &copied);
  return quoting == Quoting::kNone;
}

}  // namespace orlix
