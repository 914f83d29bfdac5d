#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "host/command_text.h"
#include "platform/os.h"

namespace orlix {

namespace {

// text with every "$(" written as "$''(": the same to the shell inside and
// outside single quotes, and no placeholder to a later expansion.
std::string GuardPlaceholders(std::string text) {
  for (size_t at = text.find("$("); at != std::string::npos; at = text.find("$(", at + 4))
    text.insert(at + 1, "''");
  return text;
}

// text with every from replaced by to.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Whether c needs no quoting in a shell word, by character.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  for (const char* c = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-+=.,/:@%";
       *c != '\0'; ++c)
    plain[static_cast<unsigned char>(*c)] = true;
  return plain;
}();

bool IsPlain(unsigned char c) { return kPlain[c]; }

}  // namespace

std::string ShellQuote(const std::string& text) {
  if (!text.empty() && std::all_of(text.begin(), text.end(),
                                   [](char c) { return IsPlain(static_cast<unsigned char>(c)); }))
    return text;
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::vector<std::string> SplitShellWords(const std::string& commandLine) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  const size_t n = commandLine.size();
  for (size_t i = 0; i < n; ++i) {
    const char c = commandLine[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
      continue;
    }
    inWord = true;
    if (c == '\'') {
      size_t close = commandLine.find('\'', i + 1);
      if (close == std::string::npos) close = n;
      word.append(commandLine, i + 1, close - i - 1);
      i = close;
    } else if (c == '"') {
      for (++i; i < n && commandLine[i] != '"'; ++i) {
        if (commandLine[i] == '\\' && i + 1 < n &&
            std::strchr("$`\"\\\n", commandLine[i + 1]) != nullptr) {
          ++i;
          if (commandLine[i] == '\n') continue;
        }
        word += commandLine[i];
      }
    } else if (c == '\\' && i + 1 < n) {
      ++i;
      if (commandLine[i] != '\n') word += commandLine[i];
    } else {
      word += c;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

// word as one word of a command line, written so that this file's reading
// of a command (SplitShellWords) gives it back too: plain, or in double
// quotes, inside which both read a backslash before a quote, and a quote,
// alike, and a single quote as itself.
std::string QuoteForBoth(const std::string& word) {
  if (!word.empty() && word.find_first_of(" \t\n'\"\\") == std::string::npos) return word;
  return "\"" + os::EscapeInDoubleQuotes(word) + "\"";
}

std::string CommandLineOf(const std::string& text) {
  // Most commands hold no quote: their words are the same by either rules.
  if (text.find_first_of("'\"\\\n") == std::string::npos) return text;
  // A "$(" that a value brought, guarded as "$''(", stays no placeholder:
  // it is marked through the split and written "$\"(\"", which both
  // readings take for "$(" and no filling in of placeholders does.
  const std::string guarded = "$''(", marked = "$\x01(";
  std::string line;
  for (const std::string& word : SplitShellWords(Replaced(text, guarded, marked))) {
    if (!line.empty()) line += ' ';
    line += QuoteForBoth(word);
  }
  return Replaced(line, marked, "$\"(\"");
}

// Words that a shell runs itself, or that start a compound command: a
// command that begins with one of them needs the shell.
const char* const kShellWords[] = {
    ".",        ":",      "[",     "alias",  "bg",    "break", "case",     "cd",      "command",
    "continue", "do",     "done",  "echo",   "elif",  "else",  "esac",     "eval",    "exec",
    "exit",     "export", "false", "fc",     "fg",    "fi",    "for",      "getopts", "hash",
    "if",       "jobs",   "kill",  "printf", "pwd",   "read",  "readonly", "return",  "set",
    "shift",    "test",   "then",  "times",  "trap",  "true",  "type",     "ulimit",  "umask",
    "unalias",  "unset",  "until", "wait",   "while",
};

// Whether text holds nothing a shell treats specially (quotes, expansions,
// redirections, operators, globs, an assignment before the program, a word
// of the shell's own): the shell would only split it at blanks and look for
// its program on PATH.
bool WithoutShellSyntax(const std::string& text) {
  if (!std::all_of(text.begin(), text.end(), [](char c) {
        return c == ' ' || c == '\t' || IsPlain(static_cast<unsigned char>(c));
      }))
    return false;
  const size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return false;
  const std::string first = text.substr(begin, text.find_first_of(" \t", begin) - begin);
  if (first.find('=') != std::string::npos) return false;
  return std::none_of(std::begin(kShellWords), std::end(kShellWords),
                      [&first](const char* word) { return first == word; });
}

std::string ShellCommandLine(const std::string& text) {
  // As make runs a plain recipe: without a shell, so that the step's own
  // process is the one the build waits for, and what it does with its
  // output (closing it, to run on) is seen.
  if (WithoutShellSyntax(text)) return text;
  return "/bin/sh -c " + os::QuoteWord(text);
}

// text written to stand inside a shell's double quotes: $, `, " and a
// backslash escaped with a backslash.
std::string EscapeInShellDoubleQuotes(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '$' || c == '`' || c == '"' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

bool AppendQuoted(const std::string& value, Quoting quoting, std::string* out, std::string* why) {
  switch (quoting) {
    case Quoting::kNone:
      // Most values are file names with nothing to quote, and so no "$(".
      if (!value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
            return IsPlain(static_cast<unsigned char>(c));
          })) {
        *out += value;
        return true;
      }
      *out += GuardPlaceholders(ShellQuote(value));
      return true;
    case Quoting::kDouble:
      *out += EscapeInShellDoubleQuotes(value);  // its "\$" opens no placeholder
      return true;
    case Quoting::kSingle:
      if (value.find('\'') != std::string::npos) {
        *why = "a single quote (" + value + "), which cannot stand inside single quotes";
        return false;
      }
      *out += GuardPlaceholders(value);
      return true;
  }
  return false;
}

size_t CopyQuoting(const std::string& text, size_t i, Quoting* quoting, std::string* out) {
  const char c = text[i];
  if (*quoting == Quoting::kSingle) {
    if (c == '\'') *quoting = Quoting::kNone;
  } else if (c == '\\' && i + 1 < text.size()) {
    *out += text[i++];
  } else if (c == '\'' && *quoting == Quoting::kNone) {
    *quoting = Quoting::kSingle;
  } else if (c == '"') {
    *quoting = *quoting == Quoting::kDouble ? Quoting::kNone : Quoting::kDouble;
  }
  *out += text[i];
  return i + 1;
}

}  // namespace orlix
