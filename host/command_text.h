// A tool's command as the system reads it: through the shell on POSIX
// (single quotes, double quotes with their backslash escapes, a backslash
// outside quotes), as a command line by the C runtime's rules on Windows
// (double quotes; backslashes are plain except before a quote). What goes
// into a command is written here so that it reaches the tool as one word,
// whatever it holds.
#ifndef ORLIXMAKE_HOST_COMMAND_TEXT_H_
#define ORLIXMAKE_HOST_COMMAND_TEXT_H_

#include <cstddef>
#include <string>

namespace orlix {

// How a place in a command is quoted, as far as it decides how a value put
// there must be written. Windows has no single quotes.
enum class Quoting { kNone, kSingle, kDouble };

// text as one word of a command.
std::string ShellQuote(const std::string& text);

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
