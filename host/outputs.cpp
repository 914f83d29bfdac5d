/*
 * Splits a command into words and takes the output's name from the first -o that has one.
 */
#include "host/outputs.h"

#include <vector>

#include "host/command_text.h"
#include "platform/os.h"

namespace orlix {

std::string OutputOf(const std::string& command) {
  std::vector<std::string> words = SplitShellWords(command);
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "-o" && i + 1 < words.size()) return words[i + 1];
    // Joined form: "-oa.o" gives "a.o"; a bare "-o" at the end names nothing.
    if (words[i].size() > 2 && words[i].compare(0, 2, "-o") == 0) return words[i].substr(2);
  }
  return std::string();
}

}  // namespace orlix
