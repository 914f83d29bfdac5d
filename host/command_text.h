// A command of the project file as orlixmake reads it: by the shell's
// quoting on POSIX (single quotes, double quotes with their backslash
// escapes, a backslash outside quotes), as a command line by the C
// runtime's rules on Windows (double quotes; backslashes are plain except
// before a quote). What goes into a command is written here so that it
// reaches the tool as one word, whatever it holds. No shell runs a tool's
// command: on POSIX it is handed on as the command line of its words
// (CommandLineOf), so that ";", "|", "$" and "`" are plain text; only a
// step's command is shell text (ShellCommandLine).
#ifndef ORLIXMAKE_HOST_COMMAND_TEXT_H_
#define ORLIXMAKE_HOST_COMMAND_TEXT_H_

#include <cstddef>
#include <string>
#include <vector>

namespace orlix {

// How a place in a command is quoted, as far as it decides how a value put
// there must be written. Windows has no single quotes.
enum class Quoting { kNone, kSingle, kDouble };

// text as one word of a command.
std::string ShellQuote(const std::string& text);

// The words of text, quotes removed, as the rules above read them;
// expansions and operators are plain text.
std::vector<std::string> SplitShellWords(const std::string& text);

// The command line (os::SplitCommandLine's rules) that hands a tool the
// words of text: text itself on Windows, and where it holds no quote or
// backslash. Read by the rules above it gives the same words, so that
// orlixmake can read, fill in and show it as its own commands (but for a
// word with two backslashes in a row not before a quote, or one before a
// "$", a "`" or a line end, which the shell reads otherwise).
std::string CommandLineOf(const std::string& text);

// The command line that runs text, a step's command, as shell text: through
// /bin/sh on POSIX (text itself where it holds nothing that a shell treats
// specially, which the shell would only split at blanks); on Windows text
// is a command line itself.
std::string ShellCommandLine(const std::string& text);

// Appends value to out so that the system, at a place quoted as quoting,
// reads it as it is: outside quotes as one word, inside quotes as part of
// the quoted text. A "$(" in it is written so that no later expansion takes
// it for a placeholder. False, with why set and out unchanged, when value
// cannot stand there (inside single quotes: a single quote; on Windows: a
// "$(", which no quoting hides from a later expansion).
bool AppendQuoted(const std::string& value, Quoting quoting, std::string* out, std::string* why);

// Copies the character of text at i, with what it escapes, to out, quoting
// updated as the system reads it: the index after what was copied.
size_t CopyQuoting(const std::string& text, size_t i, Quoting* quoting, std::string* out);

// Where the first word of a command ends, its quotes respected.
size_t FirstWordEnd(const std::string& command);

// Whether every quote that text opens, read as the system reads a command,
// is closed in it: the shell refuses a command with one left open, where a
// reader that takes the rest of the line into the quote splits it into
// other words.
bool QuotesClose(const std::string& text);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_COMMAND_TEXT_H_
