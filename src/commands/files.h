// The Files of a project document as every build reads them: which elements
// are Files and in which order, which tool each needs, and where its object
// goes. The library and the orlixmake host both read the document through
// these, so that the two never disagree about a File.
#ifndef ORLIXMAKE_COMMANDS_FILES_H_
#define ORLIXMAKE_COMMANDS_FILES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "orlixmake/abi.h"

namespace orlix {

// The values of a File's "FileType", read as atoi reads them; any other
// names no tool.
enum FileType : int32_t {
  kFileTypeC = 1,         // compiled with CompilerPath
  kFileTypeAssembly = 2,  // assembled with AssemblerPath
  kFileTypeCxx = 3,       // compiled with AltCompilerPath
};

// The File's FileType, as atoi reads the attribute (0 when it is absent).
int32_t FileTypeOf(const ProjectNode* file);
// Whether a File of this type has a tool; whether a compiler.
inline bool IsBuiltType(int32_t type) { return type >= kFileTypeC && type <= kFileTypeCxx; }
inline bool IsCompiledType(int32_t type) { return type == kFileTypeC || type == kFileTypeCxx; }

// Every File element (any letter case) below root's first "Files" child,
// once each, in document order and at any depth; a File's own children are
// its parameters and are not entered. An element linked twice is listed
// once, and a document with a cycle still ends; the walk holds its state on
// the heap.
std::vector<const ProjectNode*> FilesOf(const ProjectNode* root);

// Where a File's object is: the configuration's directory, then the File's
// "Output" (null as ""), as a path of this system.
std::string ObjectPathOf(const std::string& configuration, const char* output);

}  // namespace orlix

#endif  // ORLIXMAKE_COMMANDS_FILES_H_
