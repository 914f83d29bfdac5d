// Filling $(Name) placeholders into the commands of a project file, each
// value quoted for the place it stands in, so that no file name runs as a
// command.
#ifndef ORLIXMAKE_HOST_PLACEHOLDERS_H_
#define ORLIXMAKE_HOST_PLACEHOLDERS_H_

#include <functional>
#include <string>
#include <vector>

#include "host/command_text.h"

namespace orlix {

// Appends the value of $(name), standing at a place quoted as quoting, to
// out; false, with error set, to stop the expansion.
using NameFiller = std::function<bool(const std::string& name, Quoting quoting, std::string* out,
                                      std::string* error)>;

// text with each $(NAME) (and $(env:NAME)) replaced by what fill appends,
// the rest copied as it stands; false with error when fill fails.
bool ExpandNames(const std::string& text, const NameFiller& fill, std::string* expanded,
                 std::string* error);

// A text read once for many expansions (one composed command for every
// File of a project): the text between its $(NAME)s and the quoting each
// stands in, so that an expansion costs what it appends.
class NameTemplate {
 public:
  explicit NameTemplate(const std::string& text);
  // As ExpandNames of the text.
  bool Expand(const NameFiller& fill, std::string* expanded, std::string* error) const;
  size_t size() const { return size_; }

 private:
  struct Piece {
    std::string text;  // copied as it stands
    std::string name;  // then $(name) filled in; "" after the last
    Quoting quoting;   // where it stands
  };
  std::vector<Piece> pieces_;
  size_t size_;  // of the text
};

// What one build fills in: built once, so that each expansion costs the
// length of its command (the list of objects only for the command that
// names it).
class Placeholders {
 public:
  Placeholders(std::string config, std::string projectDir, std::vector<std::string> objects);

  // The names NAME of $(NAME) that the host fills in: Source, Object,
  // Objects, Config, ProjectDir.
  static const std::vector<std::string>& Known();
  static bool IsKnown(const std::string& name);

  // command with each $(NAME) replaced, written for the place it stands in
  // (AppendQuoted). source and object are the File's ("" for the link).
  // False, with error set, for an unknown name, $(Source) or $(Object)
  // where they are "", or a value that cannot stand where it is.
  bool Expand(const std::string& command, const std::string& source, const std::string& object,
              std::string* expanded, std::string* error) const;
  // The same, of a command read once.
  bool Expand(const NameTemplate& command, const std::string& source, const std::string& object,
              std::string* expanded, std::string* error) const;

  const std::string& config() const { return config_; }
  // A number that every value filled in, beyond a File's own, changes.
  uint64_t Fingerprint() const;

 private:
  std::string config_;
  std::string projectDir_;
  std::vector<std::string> objects_;
};

// The $(NAME) placeholders of text, in order, whether known or not
// ("env:HOME" for $(env:HOME)).
std::vector<std::string> PlaceholderNames(const std::string& text);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_PLACEHOLDERS_H_
