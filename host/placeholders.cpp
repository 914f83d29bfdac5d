#include "host/placeholders.h"

#include <algorithm>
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

}  // namespace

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

bool ExpandNames(const std::string& text, const NameFiller& fill, std::string* expanded,
                 std::string* error) {
  expanded->clear();
  expanded->reserve(text.size());
  Quoting quoting = Quoting::kNone;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    size_t length = c == '$' ? NameLengthAt(text, i) : 0;
    if (length == 0) {
      i = CopyQuoting(text, i, &quoting, expanded);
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
    // The link has no one source or object: an empty word would stand in
    // for it.
    if (values.size() == 1 && values[0]->empty() && (name == "Source" || name == "Object")) {
      *error = "$(" + name + ") has no value here";
      return false;
    }
    for (size_t v = 0; v < values.size(); ++v) {
      if (v > 0) *out += ' ';
      std::string cannot;
      if (!AppendQuoted(*values[v], quoting, out, &cannot)) {
        *why = "$(" + name + ") holds " + cannot;
        return false;
      }
    }
    return true;
  };
  return ExpandNames(command, fill, expanded, error);
}

}  // namespace orlix
