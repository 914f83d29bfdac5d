// The project's tools as they run: each <Toolchain> attribute split as make
// splits CC, and looked for where the tools' search path finds it.
#ifndef ORLIXMAKE_HOST_TOOLCHAIN_H_
#define ORLIXMAKE_HOST_TOOLCHAIN_H_

#include <cstdint>
#include <string>

#include "host/project_file.h"
#include "host/tool_search.h"

namespace orlix {

struct Tool {
  const char* attribute = "";  // its name in <Toolchain>: "Compiler", ...
  std::string text;            // the attribute's text
  ToolCommand command;
  bool found = false;
  std::string path;    // where it was found; the program as written when not
  std::string whyNot;  // when it was not found: where it was looked for, in words

  // The tool's part of a command: its path quoted for the shell, then its
  // arguments.
  std::string Prefix() const;
};

struct Tools {
  Tool compiler, altCompiler, assembler, linker;
  // What is put in front of every C and C++ compile, when there is one
  // (attribute "--launcher" when the command line gave it).
  Tool launcher;
  // The compiler's directory, or the project's when it is not found: the
  // library puts it first on the tools' search path.
  std::string toolDir;

  // The tool that compiles a File of type, or null for a type not built.
  const Tool* ForType(int32_t type) const;
};

// The tools of toolchain for the project at projectDir (absolute, with a
// final "/"), which must be the current directory; launcher, when given,
// in place of the Toolchain's.
Tools ResolveTools(const Toolchain& toolchain, const std::string& projectDir,
                   const std::string* launcher = nullptr);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_TOOLCHAIN_H_
