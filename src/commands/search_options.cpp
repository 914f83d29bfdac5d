#include "commands/search_options.h"

#include <algorithm>

#include "platform/os.h"

namespace orlix {

namespace {

struct Option {
  const char* name;
  std::vector<std::string> SearchOptions::*list;  // null for -D and -U
};

void Define(SearchOptions* options, const std::string& text) {
  size_t equals = text.find('=');
  std::string name = text.substr(0, equals);
  std::string value = equals == std::string::npos ? "1" : text.substr(equals + 1);
  if (!name.empty()) options->macros.emplace_back(name, value);
}

void Undefine(SearchOptions* options, const std::string& name) {
  auto& macros = options->macros;
  macros.erase(
      std::remove_if(macros.begin(), macros.end(),
                     [&](const std::pair<std::string, std::string>& m) { return m.first == name; }),
      macros.end());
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
  static const Option kOptions[] = {
      {"-iquote", &SearchOptions::quote},
      {"-isystem", &SearchOptions::system},
      {"-idirafter", &SearchOptions::after},
      {"-include", &SearchOptions::forced},
      {"-imacros", &SearchOptions::forced},
      {"-I", &SearchOptions::bracket},
      {"/I", &SearchOptions::bracket},
      {"-D", nullptr},
      {"-U", nullptr},
  };
  SearchOptions options;
  std::vector<std::string> words = os::SplitCommandLine(command);
  for (size_t i = 1; i < words.size(); ++i) {
    if (ReadDependencyFileOption(words, &i, &options)) continue;
    const std::string& word = words[i];
    for (const Option& option : kOptions) {
      const size_t length = std::char_traits<char>::length(option.name);
      if (word.compare(0, length, option.name) != 0) continue;
      if (option.name[0] == '/' && !slashOptions) break;
      std::string value;
      if (word.size() > length) {
        value = word.substr(length);
      } else if (i + 1 < words.size()) {
        value = words[++i];
      } else {
        break;  // an option at the end without its value
      }
      if (option.list != nullptr) {
        if (value != "-") (options.*option.list).push_back(value);  // "-I-" is no directory
      } else if (option.name[1] == 'D') {
        Define(&options, value);
      } else {
        Undefine(&options, value);
      }
      break;
    }
  }
  return options;
}

}  // namespace orlix
