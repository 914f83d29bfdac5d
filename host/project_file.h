// Reads an OrlixMake project file: XML whose elements and attributes are the
// project document itself, laid out as records for the library.
#ifndef ORLIXMAKE_HOST_PROJECT_FILE_H_
#define ORLIXMAKE_HOST_PROJECT_FILE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "commands/files.h"
#include "host/checked_note.h"
#include "host/document.h"
#include "host/problem.h"
#include "host/project_settings.h"

namespace orlix {

struct ProjectXml;

// The tools named by the host's own <Toolchain> element under the root.
struct Toolchain {
  std::string compiler = "gcc";
  std::string altCompiler = "g++";
  std::string assembler = "as";
  std::string linker = "g++";
  std::string launcher;         // put in front of every C and C++ compile
  bool dependencyFiles = true;  // ask gcc-like compilers for a dependency file
};

// One File element that a build hands on, in the order the build does.
// What a File's final command was made from when a run last made it (a
// number that every input of the making changes, FinalCommands::KeyOf) and
// the hash that the build log keeps of what it made (HashCommand); 0s for
// none.
struct MadeCommand {
  uint64_t from = 0;
  uint64_t hash = 0;
  bool operator==(const MadeCommand& o) const { return from == o.from && hash == o.hash; }
  bool operator!=(const MadeCommand& o) const { return !(*this == o); }
};

struct SourceFile {
  const ProjectNode* node;
  int32_t type;        // FileType as the library reads it
  std::string source;  // RelativePath, as a path of this system
  std::string output;  // Output, as a path of this system
  MadeCommand made;    // kept with the layout
};

struct ProjectFile {
  ProjectFile();
  ~ProjectFile();
  ProjectFile(const ProjectFile&) = delete;
  ProjectFile& operator=(const ProjectFile&) = delete;

  std::string path;       // the project file
  std::string directory;  // its directory, absolute, with a trailing '/'
  Document document;
  Toolchain toolchain;
  std::vector<std::string> configurations;  // every Configuration's Name, in order
  std::vector<SourceFile> files;
  ProjectSettings settings;         // the build directory, the steps, the variables' values
  std::vector<Problem> warnings;    // what laying the settings out found, to be said
  std::unique_ptr<ProjectXml> xml;  // what was read, for the checks and their messages
  ProjectFileRead read;             // how it was read
  RunSettings run;                  // what the run gave it, for its kept layout
  // For a project laid out without reading its file (a kept layout): the
  // file read once a mistake is to be placed in it.
  mutable std::unique_ptr<ProjectFile> readForPlaces;
};

// Loads the project file at path into project, with what run gives. On
// failure, false with error naming the file, and the line and column where
// there is one (a line for each mistake).
bool LoadProjectFile(const std::string& path, ProjectFile* project, std::string* error,
                     const RunSettings& run = RunSettings());

// Whether the project is built in a directory other than its own.
inline bool OutOfTree(const ProjectFile& project) {
  return project.settings.buildDir != project.directory;
}

// The project with its file read, to place a mistake at a line of it:
// project itself when it was loaded from its file; for one laid out without
// reading it, the file read now (once) and laid out again, which lists the
// same Files in the same order, named as project names it. Null when it
// cannot be read.
const ProjectFile* WithPlaces(const ProjectFile& project);

// Makes the project's build directory (when it has one of its own) and
// enters it, so that its configurations' directories are found from the
// current one; project's path then names the file from anywhere. False,
// with error set, when it cannot be made or entered.
bool EnterBuildDirectory(ProjectFile* project, std::string* error);

// The configuration of project that matches name in any letter case, or
// null.
const std::string* FindConfiguration(const ProjectFile& project, const std::string& name);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_PROJECT_FILE_H_
