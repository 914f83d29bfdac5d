/*
 * Reads the words of a compile command into SearchOptions in one pass from left to right, and
 * turns the part that decides macros into one text and back. Each word goes first to the
 * dependency file reader, which may use it up, then to the test for predefining options, and last
 * to a table of option prefixes. An option whose value is the next word moves the index past it,
 * so that the value is not read as an option itself.
 */
#include "commands/search_options.h"

#include <algorithm>
#include <cstring>

#include "platform/os.h"

namespace orlix {

namespace {

enum class Takes { kList, kInclude, kMacros, kDefine, kUndefine, kLanguage };

// list is null for all but kList, and is followed for kList alone.
struct Option {
  const char* name;
  Takes takes;
  std::vector<std::string> SearchOptions::*list;  // for kList
};

// Splits at the first '=' only: "A=B=C" gives the name A and the value "B=C", and "A=" gives an
// empty value, not "1".
CommandMacro Define(const std::string& text) {
  CommandMacro macro;
  size_t equals = text.find('=');
  macro.name = text.substr(0, equals);
  macro.value = equals == std::string::npos ? "1" : text.substr(equals + 1);
  return macro;
}

// Whether word changes the compiler's predefined macros.
bool Predefines(const std::string& word) {
  static const char* const kPrefixes[] = {"-m", "-std=", "-O", "-f", "--target="};
  static const char* const kWords[] = {"-O", "-ansi", "-pthread", "-undef", "-pg"};
  // How diagnostics look changes no macro: a host that asks for colour on a
  // terminal alone would have the compiler asked again.
  static const char* const kDiagnostics[] = {"-fdiagnostics-", "-fno-diagnostics-"};
  for (const char* p : kWords) {
    if (word == p) return true;
  }
  // Must come before kPrefixes, whose "-f" would also take "-fdiagnostics-color".
  for (const char* p : kDiagnostics) {
    if (word.compare(0, std::strlen(p), p) == 0) return false;
  }
  for (const char* p : kPrefixes) {
    // A bare "-m" or "-f" does not count; a bare "-O" was already found in kWords.
    if (word.compare(0, std::strlen(p), p) == 0 && word.size() > std::strlen(p)) return true;
  }
  return false;
}

// Whether words[*at] asks for a dependency file; *at is moved past a value
// that the next word gave.
bool ReadDependencyFileOption(const std::vector<std::string>& words, size_t* at,
                              SearchOptions* options) {
  const std::string& word = words[*at];
  if (word == "-MD" || word == "-MMD") {
    options->writesDependencyFile = true;
    return true;
  }
  // Takes "-MFa.d" and "-MF a.d" alike; word still refers to the option after *at has moved on.
  if (word.compare(0, 3, "-MF") == 0) {
    if (word.size() > 3) {
      options->dependencyFile = word.substr(3);
    } else if (*at + 1 < words.size()) {
      options->dependencyFile = words[++*at];
    } else {
      return true;  // an option at the end without its value
    }
    options->writesDependencyFile = true;
    return true;
  }
  for (const char* prefix : {"-Wp,-MD,", "-Wp,-MMD,"}) {
    const size_t length = std::char_traits<char>::length(prefix);
    if (word.compare(0, length, prefix) == 0 && word.size() > length) {
      options->writesDependencyFile = true;
      options->dependencyFile = word.substr(length);
      return true;
    }
  }
  return false;
}

}  // namespace

SearchOptions ReadSearchOptions(const std::string& command, bool slashOptions) {
  return ReadSearchOptions(os::SplitCommandLine(command), slashOptions);
}

SearchOptions ReadSearchOptions(const std::vector<std::string>& words, bool slashOptions) {
  static const Option kOptions[] = {
      {"-iquote", Takes::kList, &SearchOptions::quote},
      {"-isystem", Takes::kList, &SearchOptions::system},
      {"-idirafter", Takes::kList, &SearchOptions::after},
      {"-include", Takes::kInclude, nullptr},
      {"-imacros", Takes::kMacros, nullptr},
      {"-I", Takes::kList, &SearchOptions::bracket},
      {"/I", Takes::kList, &SearchOptions::bracket},
      {"-D", Takes::kDefine, nullptr},
      {"/D", Takes::kDefine, nullptr},
      {"-U", Takes::kUndefine, nullptr},
      {"/U", Takes::kUndefine, nullptr},
      {"-x", Takes::kLanguage, nullptr},
  };
  SearchOptions options;
  std::vector<std::string> included;
  size_t imacros = 0;  // how many of forced are -imacros files
  if (!words.empty()) options.compiler = words[0];
  for (size_t i = 1; i < words.size(); ++i) {
    if (ReadDependencyFileOption(words, &i, &options)) continue;
    const std::string& word = words[i];
    if (Predefines(word)) options.predefining.push_back(word);
    for (const Option& option : kOptions) {
      const size_t length = std::strlen(option.name);
      if (word.compare(0, length, option.name) != 0) continue;
      // Without slashOptions "/Data/a.c" stays a path; otherwise it would define "ata/a.c".
      if (option.name[0] == '/' && !slashOptions) break;
      std::string value;
      if (word.size() > length) {
        value = word.substr(length);
      } else if (i + 1 < words.size()) {
        value = words[++i];
      } else {
        break;  // an option at the end without its value
      }
      switch (option.takes) {
        case Takes::kList:
          if (value != "-") (options.*option.list).push_back(value);  // "-I-" is no directory
          break;
        case Takes::kInclude:
          included.push_back(value);
          break;
        case Takes::kMacros:
          // For "-include a -imacros b -imacros c", b goes in at 0 and c at 1, while a waits in
          // included until the end: forced becomes b, c, a.
          options.forced.insert(options.forced.begin() + static_cast<std::ptrdiff_t>(imacros++),
                                value);
          break;
        case Takes::kDefine:
          if (value.empty() || value[0] == '=') break;
          options.macros.push_back(Define(value));
          break;
        case Takes::kUndefine:
          // In one list with the -D options, because their order counts: "-DA -UA" leaves A
          // undefined, "-UA -DA" defines it.
          options.macros.push_back(CommandMacro{true, value, std::string()});
          break;
        case Takes::kLanguage:
          options.language = value;
          break;
      }
      // No name in the table is the start of another, so one match settles the word.
      break;
    }
  }
  options.forced.insert(options.forced.end(), included.begin(), included.end());
  return options;
}

std::string MacroOptionsOf(const SearchOptions& options) {
  std::string text;
  auto add = [&text](const std::string& word) {
    text += word;
    text += '\0';
  };
  // Comes first because ReadSearchOptions takes word 0 as the compiler and looks for options from
  // word 1 on.
  add(options.compiler);
  for (const std::string& word : options.predefining) add(word);
  if (!options.language.empty()) {
    add("-x");
    add(options.language);
  }
  // "-DA" was kept with the value "1", so it is written as "-DA=1", the same text as for a command
  // that spells it out.
  for (const CommandMacro& macro : options.macros)
    add(macro.undefine ? "-U" + macro.name : "-D" + macro.name + "=" + macro.value);
  // Each as -include: the scan reads -imacros files as it reads those.
  for (const std::string& file : options.forced) {
    add("-include");
    add(file);
  }
  return text;
}

std::vector<std::string> MacroWordsOf(std::string_view macroOptions) {
  std::vector<std::string> words;
  for (size_t at = 0; at < macroOptions.size();) {
    // Without a last NUL, find gives npos, which is cut to the size so that the rest becomes the
    // last word. An empty word is kept, so an empty compiler still holds its place.
    const size_t end = std::min(macroOptions.find('\0', at), macroOptions.size());
    words.emplace_back(macroOptions.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

}  // namespace orlix
