// The Outputs that would make a build write over, or remove, a file it did
// not make, found before anything runs: an object that is a source, a
// header, a project or workspace file, one of orlixmake's own files, a
// directory, a library or linker script that the link reads, another File's
// object, or the dependency file of a File.
#ifndef ORLIXMAKE_HOST_OUTPUT_CHECK_H_
#define ORLIXMAKE_HOST_OUTPUT_CHECK_H_

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace orlix {

// What one File writes, as paths relative to the directory the build
// resolves against (ProjectReads::base).
struct FileOutput {
  std::string object;          // the configuration's directory, then its Output
  std::string dependencyFile;  // what its compiler writes beside the object; "" for none
  std::string place;           // where the File stands in the project file: "12:5"
};

// What the project reads, beside its Files' outputs: absolute paths,
// normalized.
struct ProjectReads {
  std::string base;                  // the directory FileOutput's paths start from
  std::set<std::string> sources;     // every File's source
  std::string projectFile;           // the project file
  std::set<std::string> linkInputs;  // what the link command names as files it reads
  // Whether a directory stands at an absolute path.
  std::function<bool(const std::string& path)> isDirectory;
};

struct OutputMistake {
  size_t file;  // the index of the File in the list checked
  std::string message;
};

// What is wrong with a build writing path (absolute, normalized and as
// PathKey gives it), whatever writes it, that its name shows: a file of
// orlixmake's own or one in its directory of layouts, the project file
// projectFile (given so too), or any project or workspace file. "" for
// nothing; messages begin with named ("the object Debug/a.o").
std::string NotOursToWrite(const std::string& path, const std::string& named,
                           const std::string& projectFile);

// The first mistake of each File's object, in the order of the list.
std::vector<OutputMistake> CheckOutputs(const std::vector<FileOutput>& files,
                                        const ProjectReads& reads);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_OUTPUT_CHECK_H_
