// The command that runs for a step, made from the one the library composed:
// placeholders filled in, gcc's dependency file asked for, the launcher put
// in front. Pure: nothing here looks at the disk or the environment.
#ifndef ORLIXMAKE_HOST_FINAL_COMMAND_H_
#define ORLIXMAKE_HOST_FINAL_COMMAND_H_

#include <string>
#include <unordered_map>
#include <vector>

#include "host/placeholders.h"
#include "host/project_file.h"

namespace orlix {

// Whether program takes gcc's options: gcc, g++, cc, c++, clang, clang++,
// with a target prefix or a version suffix, at any path.
bool GccLike(const std::string& program);

// Whether a compile command of these words already asks for a dependency
// file (-MD, -MMD, -M, -MM, -MF, -Wp,-M...).
bool AsksForDependencyFile(const std::vector<std::string>& words);

// Whether composed is the library's stand-in for parameters that do not
// exist.
bool IsMissingParameter(const std::string& composed);

// What a step's final command depends on beyond its composed command.
struct CommandSettings {
  bool dependencyFiles = true;  // add -MMD for gcc-like compilers
  std::string launcher;         // put in front of every C and C++ compile
  bool color = false;           // the tools' output goes to a terminal that shows colour
};

// Whether a command of these words says whether gcc's diagnostics are in
// colour (-fdiagnostics-color..., -fno-diagnostics-color).
bool SetsColor(const std::vector<std::string>& words);

// Makes the final commands of one build. The decisions that depend only on
// the composed text (shared by most Files) are made once per text.
class FinalCommands {
 public:
  FinalCommands(const Placeholders& placeholders, CommandSettings settings);

  // The final command of file (null: the link) from composed, as the
  // command line the tool gets (CommandLineOf); object is the File's (""
  // for the link). False, with error saying which step and why, when
  // composed cannot be filled in.
  bool Make(const std::string& composed, const SourceFile* file, const std::string& object,
            std::string* command, std::string* error);
  // A number that every input of Make for file (a compiled File) from
  // composed changes, with seed standing for what else its object's name
  // depends on; never 0. Reads nothing but composed's reading: a File whose
  // number is the one its final command was made from last has that
  // command, without making it.
  uint64_t KeyOf(const std::string& composed, const SourceFile& file, uint64_t seed);
  // The command that runs for a File's final command: with colour asked of
  // a gcc-like compiler on a terminal. Never logged, so that a build on a
  // terminal and one into a pipe do not rebuild each other.
  std::string Run(const std::string& composed, const SourceFile* file, const std::string& command);

 private:
  // What goes into the compile commands composed as composed.
  struct Additions {
    bool dependencyFile;
    bool color;
  };
  // What a composed command says, read once for the Files that share it.
  struct Reading {
    Additions additions;
    NameTemplate text;
    uint64_t hash;        // of composed
    size_t firstWordEnd;  // in every final command made of it; npos: where a placeholder stands
  };
  const Reading& ReadingOf(const std::string& composed);
  // Make's command before it is made a command line.
  bool Fill(const std::string& composed, const SourceFile* file, const std::string& object,
            std::string* command, std::string* error);

  const Placeholders& placeholders_;
  CommandSettings settings_;
  uint64_t fingerprint_;  // of the placeholders and settings
  std::unordered_map<std::string, Reading> readings_;
  const std::pair<const std::string, Reading>* last_ = nullptr;  // the one read last
};

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_FINAL_COMMAND_H_
