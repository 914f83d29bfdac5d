#include "host/placeholders.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace orlix {

namespace {

enum class Quoting { kNone, kSingle, kDouble };

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The length of the name of a $(NAME) at text[at], or 0 when none starts
// there.
size_t NameLengthAt(const std::string& text, size_t at) {
  if (text.compare(at, 2, "$(") != 0) return 0;
  size_t end = at + 2;
  while (end < text.size() && IsNameChar(text[end])) ++end;
  if (end == at + 2 || end >= text.size() || text[end] != ')') return 0;
  return end - at - 2;
}

std::string InDoubleQuotes(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (std::strchr("$`\"\\", c) != nullptr) escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// Whether c needs no quoting in a shell word.
bool IsPlain(unsigned char c) {
  static const struct Table {
    bool plain[256] = {};
    Table() {
      for (const char* c =
               "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-+=.,/:@%";
           *c != '\0'; ++c)
        plain[static_cast<unsigned char>(*c)] = true;
    }
  } table;
  return table.plain[c];
}

}  // namespace

std::string ShellQuote(const std::string& text) {
  if (!text.empty() && std::all_of(text.begin(), text.end(),
                                   [](char c) { return IsPlain(static_cast<unsigned char>(c)); }))
    return text;
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

Placeholders::Placeholders(std::string config, std::string projectDir,
                           std::vector<std::string> objects)
    : config_(std::move(config)),
      projectDir_(std::move(projectDir)),
      objects_(std::move(objects)) {}

const std::vector<std::string>& Placeholders::Known() {
  static const std::vector<std::string> known = {"Source", "Object", "Objects", "Config",
                                                 "ProjectDir"};
  return known;
}

bool Placeholders::IsKnown(const std::string& name) {
  return std::find(Known().begin(), Known().end(), name) != Known().end();
}

std::vector<std::string> PlaceholderNames(const std::string& text) {
  std::vector<std::string> names;
  for (size_t at = text.find("$("); at != std::string::npos; at = text.find("$(", at + 1)) {
    if (size_t length = NameLengthAt(text, at)) names.push_back(text.substr(at + 2, length));
  }
  return names;
}

bool Placeholders::Expand(const std::string& command, const std::string& source,
                          const std::string& object, std::string* expanded,
                          std::string* error) const {
  expanded->clear();
  expanded->reserve(command.size() + source.size() + object.size());
  Quoting quoting = Quoting::kNone;
  for (size_t i = 0; i < command.size();) {
    const char c = command[i];
    size_t length = c == '$' ? NameLengthAt(command, i) : 0;
    if (length == 0) {
      // The shell's quoting, as far as it decides how a value must stand.
      if (quoting == Quoting::kSingle) {
        if (c == '\'') quoting = Quoting::kNone;
      } else if (c == '\\' && i + 1 < command.size()) {
        *expanded += command[i++];
      } else if (c == '\'' && quoting == Quoting::kNone) {
        quoting = Quoting::kSingle;
      } else if (c == '"') {
        quoting = quoting == Quoting::kDouble ? Quoting::kNone : Quoting::kDouble;
      }
      *expanded += command[i++];
      continue;
    }
    const std::string name = command.substr(i + 2, length);
    i += length + 3;
    std::vector<const std::string*> values;
    if (name == "Source") {
      values.push_back(&source);
    } else if (name == "Object") {
      values.push_back(&object);
    } else if (name == "Config") {
      values.push_back(&config_);
    } else if (name == "ProjectDir") {
      values.push_back(&projectDir_);
    } else if (name == "Objects") {
      for (const std::string& o : objects_) values.push_back(&o);
    } else {
      *error = "unknown placeholder $(" + name + ")";
      return false;
    }
    // The link has no one source or object: an empty word would stand in
    // for it.
    if (values.size() == 1 && values[0]->empty() && (name == "Source" || name == "Object")) {
      *error = "$(" + name + ") has no value here";
      return false;
    }
    for (size_t v = 0; v < values.size(); ++v) {
      const std::string& value = *values[v];
      if (v > 0) *expanded += ' ';
      switch (quoting) {
        case Quoting::kNone:
          *expanded += ShellQuote(value);
          break;
        case Quoting::kDouble:
          *expanded += InDoubleQuotes(value);
          break;
        case Quoting::kSingle:
          if (value.find('\'') != std::string::npos) {
            *error = "$(" + name + ") holds a single quote (" + value +
                     "), which cannot stand inside single quotes";
            return false;
          }
          *expanded += value;
          break;
      }
    }
  }
  return true;
}

}  // namespace orlix
