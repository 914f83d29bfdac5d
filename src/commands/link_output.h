// The file a link step writes, read out of its final command: for the
// library, which removes what a failed or ended link left, and for the
// command-line host, which keeps its identity in the build log.
#ifndef ORLIXMAKE_COMMANDS_LINK_OUTPUT_H_
#define ORLIXMAKE_COMMANDS_LINK_OUTPUT_H_

#include <string>

namespace orlix {

// The output of command, split into words as the system's tools receive
// them (os::SplitCommandLine), as the command names it (relative paths are
// relative to where the tool runs):
//  - for an archiver in the manner of ar (the program's name without its
//    directory and ".exe", in any letter case, is "ar" or ends in "-ar":
//    gcc-ar, llvm-ar, x86_64-linux-gnu-ar): the archive, the first operand
//    after the operation letters, passing over the member name that the
//    modifiers a, b and i take and the count that N takes, and over the
//    long options before the letters (--plugin NAME, --target BFD);
//  - for any other program (gcc, g++, clang, cc, ld): the file of -o FILE,
//    -oFILE, --output FILE or --output=FILE.
// "" when the command names none, when the archiver reads its commands from
// a script (M) or its arguments from a file (@FILE), and when two options
// name different files: an output that cannot be told is never removed.
std::string LinkOutputOf(const std::string& command);

}  // namespace orlix

#endif  // ORLIXMAKE_COMMANDS_LINK_OUTPUT_H_
