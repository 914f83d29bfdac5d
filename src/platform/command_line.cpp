// A command line as the C runtime splits it into a program's arguments: the
// rules of every tool's command, on every system, since no shell reads one.
#include <string>
#include <vector>

#include "platform/os.h"

namespace orlix {
namespace os {

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  bool quoted = false;
  const size_t n = commandLine.size();
  for (size_t i = 0; i < n; ++i) {
    const char c = commandLine[i];
    if (!quoted && (c == ' ' || c == '\t')) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
      continue;
    }
    inWord = true;
    if (c == '\\') {
      size_t backslashes = 0;
      while (i < n && commandLine[i] == '\\') {
        ++backslashes;
        ++i;
      }
      if (i < n && commandLine[i] == '"') {
        // 2n backslashes and a quote: n backslashes, and the quote toggles;
        // 2n + 1: n backslashes and a quote.
        word.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          word += '"';
        } else {
          --i;
        }
      } else {
        word.append(backslashes, '\\');
        --i;
      }
    } else if (c == '"') {
      if (quoted && i + 1 < n && commandLine[i + 1] == '"') {
        word += '"';  // "" inside quotes is one quote
        ++i;
      } else {
        quoted = !quoted;
      }
    } else {
      word += c;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

std::string EscapeInDoubleQuotes(const std::string& text) {
  // Backslashes double only before a quote, the closing one included.
  std::string escaped;
  size_t backslashes = 0;
  for (char c : text) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    escaped.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    escaped += c;
  }
  return escaped.append(2 * backslashes, '\\');
}

std::string QuoteWord(const std::string& word) {
  if (!word.empty() && word.find_first_of(" \t\"") == std::string::npos) return word;
  return "\"" + EscapeInDoubleQuotes(word) + "\"";
}

}  // namespace os
}  // namespace orlix
