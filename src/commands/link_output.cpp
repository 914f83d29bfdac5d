#include "commands/link_output.h"

#include <cctype>
#include <cstring>

#include "platform/os.h"

namespace orlix {

namespace {

using Words = std::vector<std::string>;

// The program's name without its directory and ".exe", in lower case.
std::string ProgramName(const std::string& program) {
  size_t begin = program.size();
  while (begin > 0 && !os::IsDirSeparator(program[begin - 1])) --begin;
  std::string name = program.substr(begin);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const size_t exe = name.size() > 4 ? name.size() - 4 : std::string::npos;
  if (exe != std::string::npos && name.compare(exe, 4, ".exe") == 0) name.resize(exe);
  return name;
}

// Whether letters are an archiver's operation and modifiers: letters alone
// (each word's "-" aside), one of them an operation's.
bool IsOperation(const std::string& letters) {
  bool operation = false;
  for (char c : letters) {
    if (c == '-') continue;
    if (!std::isalpha(static_cast<unsigned char>(c))) return false;
    operation = operation || std::strchr("dmpqrstx", c) != nullptr;
  }
  return operation;
}

}  // namespace

bool IsArchiver(const std::string& program) {
  const std::string name = ProgramName(program);
  return name == "ar" || (name.size() > 3 && name.compare(name.size() - 3, 3, "-ar") == 0);
}

size_t ArchiveAt(const Words& words) {
  size_t at = 1;
  // Long options before the operation; these take their value in the next word.
  while (at < words.size() && words[at].compare(0, 2, "--") == 0) {
    const std::string& option = words[at++];
    if ((option == "--plugin" || option == "--target") && at < words.size()) ++at;
  }
  if (at >= words.size()) return words.size();
  // The operation and its modifiers: the first word, with or without a
  // "-", and the "-" words after it.
  std::string letters = words[at++];
  while (at < words.size() && words[at].size() > 1 && words[at][0] == '-') letters += words[at++];
  if (!IsOperation(letters) || letters.find('M') != std::string::npos) return words.size();
  for (char modifier : {'a', 'b', 'i', 'N'}) {
    if (letters.find(modifier) != std::string::npos) ++at;  // the member name, the count
  }
  if (at >= words.size() || words[at].empty() || words[at][0] == '@') return words.size();
  return at;
}

namespace {

// Where the value of an output option at words[*at] stands, moving *at
// past it; false when words[*at] is none.
bool OutputOption(const Words& words, size_t* at, OutputWord* value) {
  const std::string& word = words[(*at)++];
  if (word == "-o" || word == "--output") {
    *value = {*at < words.size() ? (*at)++ : words.size(), 0};
    return true;
  }
  for (const char* prefix : {"--output=", "-o"}) {
    const size_t length = std::strlen(prefix);
    if (word.size() > length && word.compare(0, length, prefix) == 0) {
      *value = {*at - 1, length};
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<OutputWord> LinkOutputWords(const std::vector<std::string>& words) {
  std::vector<OutputWord> outputs;
  if (words.empty()) return outputs;
  if (IsArchiver(words[0])) {
    const size_t at = ArchiveAt(words);
    if (at < words.size()) outputs.push_back({at, 0});
    return outputs;
  }
  for (size_t at = 1; at < words.size();) {
    OutputWord value;
    if (OutputOption(words, &at, &value)) outputs.push_back(value);
  }
  return outputs;
}

std::vector<std::string> LinkOutputsOf(const std::vector<std::string>& words) {
  Words outputs;
  for (const OutputWord& o : LinkOutputWords(words))
    outputs.push_back(o.word < words.size() ? words[o.word].substr(o.at) : std::string());
  return outputs;
}

std::string LinkOutputOf(const std::string& command) {
  const Words outputs = LinkOutputsOf(os::SplitCommandLine(command));
  if (outputs.empty()) return std::string();
  for (const std::string& output : outputs) {
    if (output != outputs.front()) return std::string();
  }
  return outputs.front();
}

}  // namespace orlix
