#include <string>
#include <vector>

#include "host/command_text.h"
#include "platform/os.h"

namespace orlix {

std::string ShellQuote(const std::string& text) { return os::QuoteWord(text); }

std::vector<std::string> SplitShellWords(const std::string& text) {
  return os::SplitCommandLine(text);
}

std::string CommandLineOf(const std::string& text) { return text; }

std::string ShellCommandLine(const std::string& text) { return text; }

bool AppendQuoted(const std::string& value, Quoting quoting, std::string* out, std::string* why) {
  // The C runtime has no quoting that a "$(" could hide behind.
  if (value.find("$(") != std::string::npos) {
    *why = "\"$(\" (" + value + "), which no quoting keeps from being read as a placeholder";
    return false;
  }
  *out += quoting == Quoting::kDouble ? os::EscapeInDoubleQuotes(value) : os::QuoteWord(value);
  return true;
}

size_t CopyQuoting(const std::string& text, size_t i, Quoting* quoting, std::string* out) {
  if (text[i] == '"') {
    *quoting = *quoting == Quoting::kDouble ? Quoting::kNone : Quoting::kDouble;
    *out += '"';
    return i + 1;
  }
  if (text[i] != '\\') {
    *out += text[i];
    return i + 1;
  }
  // Backslashes are plain unless a quote follows them: an odd count makes
  // that quote plain too.
  size_t end = text.find_first_not_of('\\', i);
  if (end == std::string::npos) end = text.size();
  if (end < text.size() && text[end] == '"' && (end - i) % 2 == 1) ++end;
  out->append(text, i, end - i);
  return end;
}

}  // namespace orlix
