// Filling $(Name) placeholders into the commands of a project file.
#ifndef ORLIXMAKE_HOST_PLACEHOLDERS_H_
#define ORLIXMAKE_HOST_PLACEHOLDERS_H_

#include <string>
#include <vector>

namespace orlix {

struct Placeholders {
  std::string source;                // $(Source): the File's source
  std::string object;                // $(Object): the File's object
  std::string config;                // $(Config): the configuration's name
  std::string projectDir;            // $(ProjectDir)
  std::vector<std::string> objects;  // $(Objects): every File's object
};

// command with each placeholder replaced by its value, quoted for the shell
// so that a name with blanks or shell characters stays one word and runs
// nothing of its own. Other text, unknown placeholders included, stays as it
// stands.
std::string ExpandPlaceholders(const std::string& command, const Placeholders& values);

// text as one word of a POSIX shell command.
std::string ShellQuote(const std::string& text);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_PLACEHOLDERS_H_
