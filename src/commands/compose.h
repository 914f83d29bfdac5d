// Turning a File element, or the project root, into a tool command line.
#ifndef ORLIXMAKE_COMMANDS_COMPOSE_H_
#define ORLIXMAKE_COMMANDS_COMPOSE_H_

#include <cstdint>

#include "boundary/host_string.h"
#include "commands/files.h"
#include "orlixmake/abi.h"

namespace orlix {

// The tools a command starts with, as Setup took them.
struct ToolPaths {
  const char* compiler;     // FileType 1
  const char* altCompiler;  // FileType 3
  const char* assembler;    // FileType 2
  const char* linker;       // the project root
};

// What a build hands on for node in configuration: for a File (any letter
// case) of FileType 1, 2 or 3 its tool, a blank and its parameters; for the
// root its linker, a blank and the matching configuration's "LinkParam", or
// nothing when no configuration matches; nothing for anything else. The
// parameters are the File's own "CParam" or "AsmParam" child's attribute
// named exactly like the configuration when the File has that child, else the
// attribute of the configuration whose "Name" matches in any letter case.
void ComposeCommand(const ToolPaths& tools, const ProjectNode* root, const char* configuration,
                    const ProjectNode* node, String* command);

// What compiling one File hands on: for FileType 1 or 3 its compiler, a
// blank and its "CParam" parameters, found as above; when they cannot be
// found, the whole command is kMissingParameter. Returns false, leaving
// command empty, for any other FileType.
bool ComposeFileCommand(const ToolPaths& tools, const ProjectNode* root, const char* configuration,
                        const ProjectNode* fileNode, String* command);

// Handed on, and shown to the host, in place of a command whose parameters
// do not exist.
inline constexpr char kMissingParameter[] =
    "Parameter does not exists as <CPARAM TargetName=\"...\">";

}  // namespace orlix

#endif  // ORLIXMAKE_COMMANDS_COMPOSE_H_
