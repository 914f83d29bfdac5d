// The files a link step writes, read out of its final command: for the
// library, which removes what a failed or ended link left, and for the
// command-line host, which keeps their identities in its build log.
#ifndef ORLIXMAKE_COMMANDS_LINK_OUTPUT_H_
#define ORLIXMAKE_COMMANDS_LINK_OUTPUT_H_

#include <cstddef>
#include <string>
#include <vector>

namespace orlix {

// Every file that words, a command split as the system's tools receive it
// (os::SplitCommandLine), names as its output, as the command names it
// (relative paths are relative to where the tool runs):
//  - for an archiver in the manner of ar (the program's name without its
//    directory and ".exe", in any letter case, is "ar" or ends in "-ar":
//    gcc-ar, llvm-ar, x86_64-linux-gnu-ar): the archive, the first operand
//    after the operation letters (letters alone, one of them an operation,
//    or the archive cannot be told), passing over the member name that the
//    modifiers a, b and i take and the count that N takes, and over the
//    long options before the letters (--plugin NAME, --target BFD); none
//    when the archiver reads its commands from a script (M) or its
//    arguments from a file (@FILE);
//  - for any other program (gcc, g++, clang, cc, ld): the file of each
//    -o FILE, -oFILE, --output FILE and --output=FILE, in their order; an
//    option without its file counts as "".
// A gcc-like linker that names none writes a.out, which is the caller's to
// add: only it knows which programs are gcc-like.
std::vector<std::string> LinkOutputsOf(const std::vector<std::string>& words);

// Where each output of LinkOutputsOf stands among words: words[word] from
// its character at on (2 for -oFILE); word is words.size() for an option
// without its file.
struct OutputWord {
  size_t word;
  size_t at;
};
std::vector<OutputWord> LinkOutputWords(const std::vector<std::string>& words);

// Whether program (a path, or a name found on the search path) is an
// archiver in the manner of ar, as above.
bool IsArchiver(const std::string& program);

// Where an archiver's archive stands among words, as above: its members
// follow it. words.size() when it cannot be told.
size_t ArchiveAt(const std::vector<std::string>& words);

// The one output of command, split as above: "" when it names none, or
// names more than one file (an output that cannot be told is never
// removed).
std::string LinkOutputOf(const std::string& command);

}  // namespace orlix

#endif  // ORLIXMAKE_COMMANDS_LINK_OUTPUT_H_
