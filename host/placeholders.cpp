/*
 * Splits command text at its $(NAME) places and puts values there, each written for the quoting
 * around it. A NameTemplate reads a text once into pieces; each expansion walks them in order,
 * appending the plain text and asking a filler for the name that follows. Placeholders::Expand is
 * such a filler, answering from the values of the build and the File's own source and object,
 * while ExpandNames takes the filler of its caller. The first failure ends an expansion, and its
 * message goes back through error.
 */
#include "host/placeholders.h"

#include <algorithm>
#include <utility>

#include "host/hash64.h"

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
  // begin is at most text.size() here, where compare still accepts it, so a text that ends in "$("
  // is read as plain text.
  if (text.compare(begin, 4, kEnvironmentPrefix) == 0) begin += 4;
  size_t end = begin;
  while (end < text.size() && IsNameChar(text[end])) ++end;
  // "$()", "$(a b)" and an unclosed "$(Source" are no placeholders: 0 leaves them to be copied as
  // plain text.
  if (end == begin || end >= text.size() || text[end] != ')') return 0;
  // The length takes in the prefix: for "$(env:HOME)" at 0, end is 10 and the result 8, the length
  // of "env:HOME".
  return end - at - 2;
}

}  // namespace

Placeholders::Placeholders(std::string config, std::string projectDir,
                           std::vector<std::string> objects)
    : config_(std::move(config)),
      projectDir_(std::move(projectDir)),
      objects_(std::move(objects)) {}

uint64_t Placeholders::Fingerprint() const {
  uint64_t h = Hash64(config_);
  h = Hash64(projectDir_, h);
  // Each hash seeds the next, so the order of the objects counts as well as their names.
  for (const std::string& o : objects_) h = Hash64(o, h);
  return Hash64(std::to_string(objects_.size()), h);
}

const std::vector<std::string>& Placeholders::Known() {
  // Expand tests these same names one by one: a name added only here would pass IsKnown and then
  // fail there as unknown.
  static const std::vector<std::string> known = {"Source", "Object", "Objects", "Config",
                                                 "ProjectDir"};
  return known;
}

bool Placeholders::IsKnown(const std::string& name) {
  return std::find(Known().begin(), Known().end(), name) != Known().end();
}

std::vector<std::string> PlaceholderNames(const std::string& text) {
  std::vector<std::string> names;
  // The search goes on one character later, not past the name, so "$($(Object)" still yields
  // Object although nothing starts at its first "$(".
  for (size_t at = text.find("$("); at != std::string::npos; at = text.find("$(", at + 1)) {
    if (size_t length = NameLengthAt(text, at)) names.push_back(text.substr(at + 2, length));
  }
  return names;
}

bool ExpandNames(const std::string& text, const NameFiller& fill, std::string* expanded,
                 std::string* error) {
  return NameTemplate(text).Expand(fill, expanded, error);
}

// "cc $(Source) -c" becomes two pieces: "cc " with the name Source, then " -c" with no name.
NameTemplate::NameTemplate(const std::string& text) : size_(text.size()) {
  Quoting quoting = Quoting::kNone;
  Piece piece{std::string(), std::string(), Quoting::kNone};
  for (size_t i = 0; i < text.size();) {
    const size_t length = text[i] == '$' ? NameLengthAt(text, i) : 0;
    if (length == 0) {
      // CopyQuoting keeps quoting up to date while it copies, and returns where to read on; the
      // loop ends only because that moves forward.
      i = CopyQuoting(text, i, &quoting, &piece.text);
      continue;
    }
    piece.name = text.substr(i + 2, length);
    piece.quoting = quoting;
    pieces_.push_back(std::move(piece));
    piece = Piece{std::string(), std::string(), Quoting::kNone};
    // Past the name and the three characters around it, "$(" and ")".
    i += length + 3;
  }
  // Added even when empty: the piece without a name carries the text after the last placeholder.
  pieces_.push_back(std::move(piece));
}

bool NameTemplate::Expand(const NameFiller& fill, std::string* expanded, std::string* error) const {
  expanded->clear();
  // Room for the names a compile's command takes, so that they do not
  // grow it again.
  expanded->reserve(size_ + 128);
  for (const Piece& piece : pieces_) {
    *expanded += piece.text;
    // After a failure expanded still holds what was appended so far, so it is of use only when the
    // result is true.
    if (!piece.name.empty() && !fill(piece.name, piece.quoting, expanded, error)) return false;
  }
  return true;
}

bool Placeholders::Expand(const std::string& command, const std::string& source,
                          const std::string& object, std::string* expanded,
                          std::string* error) const {
  return Expand(NameTemplate(command), source, object, expanded, error);
}

bool Placeholders::Expand(const NameTemplate& command, const std::string& source,
                          const std::string& object, std::string* expanded,
                          std::string* error) const {
  auto append = [](const std::string& name, const std::string& value, Quoting quoting,
                   std::string* out, std::string* why) {
    std::string cannot;
    if (AppendQuoted(value, quoting, out, &cannot)) return true;
    *why = "$(" + name + ") holds " + cannot;
    return false;
  };
  auto fill = [&](const std::string& name, Quoting quoting, std::string* out, std::string* why) {
    if (name == "Objects") {
      // Each object is quoted by itself, with a blank between two; an empty list adds nothing and
      // is no failure.
      for (size_t o = 0; o < objects_.size(); ++o) {
        if (o > 0) *out += ' ';
        if (!append(name, objects_[o], quoting, out, why)) return false;
      }
      return true;
    }
    // Only these two may not be empty; an empty Config or ProjectDir is passed on to be quoted
    // like any other value.
    const bool named = name == "Source" || name == "Object";
    const std::string* value = name == "Source"       ? &source
                               : name == "Object"     ? &object
                               : name == "Config"     ? &config_
                               : name == "ProjectDir" ? &projectDir_
                                                      : nullptr;
    if (value == nullptr) {
      *why = "unknown placeholder $(" + name + ")";
      return false;
    }
    // The link has no one source or object: an empty word would stand in
    // for it.
    if (named && value->empty()) {
      *error = "$(" + name + ") has no value here";
      return false;
    }
    return append(name, *value, quoting, out, why);
  };
  return command.Expand(fill, expanded, error);
}

}  // namespace orlix
