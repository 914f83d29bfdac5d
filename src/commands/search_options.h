// What a composed compile command tells about where its compiler looks for
// headers, and about the macros its compile starts with.
#ifndef ORLIXMAKE_COMMANDS_SEARCH_OPTIONS_H_
#define ORLIXMAKE_COMMANDS_SEARCH_OPTIONS_H_

#include <string>
#include <string_view>
#include <vector>

namespace orlix {

// A -D or -U of the command.
struct CommandMacro {
  bool undefine = false;  // -U NAME
  std::string name;       // as written: "NAME", or "NAME(x)" for a function-like macro
  std::string value;      // -D NAME=VALUE; "1" for -D NAME
};

// The options as the command gives them, in its order; directories and
// files as written (relative ones are relative to where the tool runs).
struct SearchOptions {
  std::string compiler;              // the command's first word
  std::vector<std::string> quote;    // -iquote DIR
  std::vector<std::string> bracket;  // -I DIR, and /I DIR where the system has them
  std::vector<std::string> system;   // -isystem DIR
  std::vector<std::string> after;    // -idirafter DIR
  // -imacros FILE, then -include FILE: the compiler reads every -imacros
  // file before the first -include file.
  std::vector<std::string> forced;
  std::vector<CommandMacro> macros;  // -D and -U, and /D and /U where the system has them
  // The options that change what the compiler itself predefines (-m...,
  // -std=..., -O..., -f..., -ansi, -pthread, --target=...), as written.
  std::vector<std::string> predefining;
  std::string language;  // -x LANGUAGE; "" when the command names none
  // Whether the compiler is asked to write a dependency file (-MD, -MMD,
  // -MF FILE, -Wp,-MD,FILE, -Wp,-MMD,FILE), and the file when the command
  // names it ("" for the one beside the object).
  bool writesDependencyFile = false;
  std::string dependencyFile;
};

// Reads the options out of command, split into words as the system's tools
// receive them. Each option takes its value in the same word or the next;
// one without a value is passed over. slashOptions: also "/I", "/D", "/U".
SearchOptions ReadSearchOptions(const std::string& command, bool slashOptions);
// The same for a command already split into words.
SearchOptions ReadSearchOptions(const std::vector<std::string>& words, bool slashOptions);

// What of options decides the macros of a compile (compiler, predefining,
// language, macros, forced), as words, each followed by a NUL: one text
// for commands that define the same, which MacroWordsOf turns back into
// words that ReadSearchOptions reads as the same.
std::string MacroOptionsOf(const SearchOptions& options);
std::vector<std::string> MacroWordsOf(std::string_view macroOptions);

}  // namespace orlix

#endif  // ORLIXMAKE_COMMANDS_SEARCH_OPTIONS_H_
