#include "host/placeholders.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace orlix {

namespace {

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

const char kEnvironmentPrefix[] = "env:";

// The length of the name of a $(NAME) or $(env:NAME) at text[at], or 0 when
// none starts there.
size_t NameLengthAt(const std::string& text, size_t at) {
  if (text.compare(at, 2, "$(") != 0) return 0;
  size_t begin = at + 2;
  if (text.compare(begin, 4, kEnvironmentPrefix) == 0) begin += 4;
  size_t end = begin;
  while (end < text.size() && IsNameChar(text[end])) ++end;
  if (end == begin || end >= text.size() || text[end] != ')') return 0;
  return end - at - 2;
}

// text with every "$(" written as "$''(": the same to the shell inside and
// outside single quotes, and no placeholder to a later expansion.
std::string GuardPlaceholders(std::string text) {
  for (size_t at = text.find("$("); at != std::string::npos; at = text.find("$(", at + 4))
    text.insert(at + 1, "''");
  return text;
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

bool AppendQuoted(const std::string& value, Quoting quoting, std::string* out) {
  switch (quoting) {
    case Quoting::kNone:
      *out += GuardPlaceholders(ShellQuote(value));
      return true;
    case Quoting::kDouble:
      *out += InDoubleQuotes(value);  // its "\$" opens no placeholder
      return true;
    case Quoting::kSingle:
      if (value.find('\'') != std::string::npos) return false;
      *out += GuardPlaceholders(value);
      return true;
  }
  return false;
}

bool ExpandNames(const std::string& text, const NameFiller& fill, std::string* expanded,
                 std::string* error) {
  expanded->clear();
  expanded->reserve(text.size());
  Quoting quoting = Quoting::kNone;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    size_t length = c == '$' ? NameLengthAt(text, i) : 0;
    if (length == 0) {
      // The shell's quoting, as far as it decides how a value must stand.
      if (quoting == Quoting::kSingle) {
        if (c == '\'') quoting = Quoting::kNone;
      } else if (c == '\\' && i + 1 < text.size()) {
        *expanded += text[i++];
      } else if (c == '\'' && quoting == Quoting::kNone) {
        quoting = Quoting::kSingle;
      } else if (c == '"') {
        quoting = quoting == Quoting::kDouble ? Quoting::kNone : Quoting::kDouble;
      }
      *expanded += text[i++];
      continue;
    }
    const std::string name = text.substr(i + 2, length);
    i += length + 3;
    if (!fill(name, quoting, expanded, error)) return false;
  }
  return true;
}

bool Placeholders::Expand(const std::string& command, const std::string& source,
                          const std::string& object, std::string* expanded,
                          std::string* error) const {
  expanded->reserve(command.size() + source.size() + object.size());
  auto fill = [&](const std::string& name, Quoting quoting, std::string* out, std::string* why) {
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
      *why = "unknown placeholder $(" + name + ")";
      return false;
    }
    for (size_t v = 0; v < values.size(); ++v) {
      if (v > 0) *out += ' ';
      if (!AppendQuoted(*values[v], quoting, out)) {
        *why = "$(" + name + ") holds a single quote (" + *values[v] +
               "), which cannot stand inside single quotes";
        return false;
      }
    }
    return true;
  };
  return ExpandNames(command, fill, expanded, error);
}

}  // namespace orlix
