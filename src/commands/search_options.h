// What a composed compile command tells about where its compiler looks for
// headers.
#ifndef ORLIXMAKE_COMMANDS_SEARCH_OPTIONS_H_
#define ORLIXMAKE_COMMANDS_SEARCH_OPTIONS_H_

#include <string>
#include <utility>
#include <vector>

namespace orlix {

// The options as the command gives them, in its order; directories and
// files as written (relative ones are relative to where the tool runs).
struct SearchOptions {
  std::vector<std::string> quote;    // -iquote DIR
  std::vector<std::string> bracket;  // -I DIR, and /I DIR where the system has them
  std::vector<std::string> system;   // -isystem DIR
  std::vector<std::string> after;    // -idirafter DIR
  std::vector<std::string> forced;   // -include FILE, -imacros FILE
  std::vector<std::pair<std::string, std::string>> macros;  // -D NAME[=VALUE]; -U NAME removes
  // Whether the compiler is asked to write a dependency file (-MD, -MMD,
  // -MF FILE, -Wp,-MD,FILE, -Wp,-MMD,FILE), and the file when the command
  // names it ("" for the one beside the object).
  bool writesDependencyFile = false;
  std::string dependencyFile;
};

// Reads the options out of command, split into words as the system's tools
// receive them. Each option takes its value in the same word or the next;
// one without a value is passed over. slashOptions: also "/I".
SearchOptions ReadSearchOptions(const std::string& command, bool slashOptions);

}  // namespace orlix

#endif  // ORLIXMAKE_COMMANDS_SEARCH_OPTIONS_H_
