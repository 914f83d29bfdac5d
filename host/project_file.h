// Reads an OrlixMake project file: XML whose elements and attributes are the
// project document itself, laid out as records for the library.
#ifndef ORLIXMAKE_HOST_PROJECT_FILE_H_
#define ORLIXMAKE_HOST_PROJECT_FILE_H_

#include <string>
#include <vector>

#include "host/document.h"

namespace orlix {

// The tools named by the host's own <Toolchain> element under the root.
struct Toolchain {
  std::string compiler = "gcc";
  std::string altCompiler = "g++";
  std::string assembler = "as";
  std::string linker = "g++";
};

// One File element that a build hands on, in the order the build does.
struct SourceFile {
  const ProjectNode* node;
  int type;            // FileType as the library reads it
  std::string source;  // RelativePath, as a path of this system
  std::string output;  // Output, as a path of this system
};

struct ProjectFile {
  std::string path;       // the project file
  std::string directory;  // its directory, absolute, with a trailing '/'
  Document document;
  Toolchain toolchain;
  std::vector<std::string> configurations;  // every Configuration's Name, in order
  std::vector<SourceFile> files;
};

// Loads the project file at path into project. On failure, false with error
// naming the file, and the line and column where there is one.
bool LoadProjectFile(const std::string& path, ProjectFile* project, std::string* error);

// The configuration of project that matches name in any letter case, or
// null.
const std::string* FindConfiguration(const ProjectFile& project, const std::string& name);

// A project text as a path of this system: "\\" becomes "/".
std::string SystemPath(std::string text);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_PROJECT_FILE_H_
