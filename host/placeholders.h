// Filling $(Name) placeholders into the commands of a project file, each
// value quoted for the place it stands in, so that no file name runs as a
// command.
#ifndef ORLIXMAKE_HOST_PLACEHOLDERS_H_
#define ORLIXMAKE_HOST_PLACEHOLDERS_H_

#include <string>
#include <vector>

namespace orlix {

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

  // command with each $(NAME) replaced: outside quotes by one shell word,
  // inside double quotes with $, `, " and \ escaped, inside single quotes
  // as it is. source and object are the File's ("" for the link). False,
  // with error set, for an unknown name or a value that cannot stand in
  // single quotes (it holds one).
  bool Expand(const std::string& command, const std::string& source, const std::string& object,
              std::string* expanded, std::string* error) const;

  const std::string& config() const { return config_; }

 private:
  std::string config_;
  std::string projectDir_;
  std::vector<std::string> objects_;
};

// The $(NAME) placeholders of text, in order, whether known or not.
std::vector<std::string> PlaceholderNames(const std::string& text);

// text as one word of a POSIX shell command.
std::string ShellQuote(const std::string& text);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_PLACEHOLDERS_H_
