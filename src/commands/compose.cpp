/*
 * Builds a command line as tool path, one space, then parameter text from the project document.
 * ComposeCommand covers linking and single files, and leaves the command empty when it finds no
 * tool or configuration, which InvokeTool then skips. ComposeFileCommand covers files only and
 * returns false for a type that is not compiled. For a File, both choose the tool by file type and
 * share FileParameters.
 */
#include "commands/compose.h"

#include <cstdint>

#include "boundary/project_node.h"

namespace orlix {

namespace {

struct Tool {
  int32_t type;
  const char* path;       // null: the FileType names no tool
  const char* parameter;  // "CParam" or "AsmParam"
};

Tool ToolFor(const ToolPaths& tools, const ProjectNode* file) {
  const int32_t type = FileTypeOf(file);
  switch (type) {
    case kFileTypeC:
      return {type, tools.compiler, "CParam"};
    case kFileTypeAssembly:
      return {type, tools.assembler, "AsmParam"};
    case kFileTypeCxx:
      // Cxx files use the other compiler but read the same "CParam" text as C files.
      return {type, tools.altCompiler, "CParam"};
    default:
      return {type, nullptr, nullptr};
  }
}

// The first child of "Configurations" whose "Name" matches configuration in
// any letter case; with elementName, only children of that exact name count.
const ProjectNode* FindConfiguration(const ProjectNode* root, const char* configuration,
                                     const char* elementName) {
  const ProjectNode* configurations = FirstChild(root, "Configurations");
  if (configurations == nullptr) return nullptr;
  for (const ProjectNode* c = FirstChild(configurations); c != nullptr; c = NextSibling(c)) {
    if (elementName != nullptr && !NameIs(c, elementName)) continue;
    const char* name = Attribute(c, "Name");
    if (name != nullptr && EqualsIgnoreCase(name, configuration)) return c;
  }
  return nullptr;
}

// The File's parameter text for configuration, or null when there is none.
const char* FileParameters(const ProjectNode* root, const char* configuration,
                           const ProjectNode* file, const char* parameter) {
  // The File's own parameter element decides alone when it exists.
  if (const ProjectNode* own = FirstChild(file, parameter)) return Attribute(own, configuration);
  // Here configuration is compared with a "Name" value in any letter case, while the File's own
  // element uses it as an exact attribute name. So "debug" finds a configuration named "Debug" but
  // not an own attribute "Debug".
  const ProjectNode* match = FindConfiguration(root, configuration, "Configuration");
  return match != nullptr ? Attribute(match, parameter) : nullptr;
}

void Begin(String* command, const char* tool) {
  command->Assign(tool);
  command->Append(" ");
}

}  // namespace

void ComposeCommand(const ToolPaths& tools, const ProjectNode* root, const char* configuration,
                    const ProjectNode* node, String* command) {
  command->Release();
  if (NameIsAnyCase(node, "OrlixProject")) {
    // With no element name given, linking accepts any child of "Configurations" whose "Name"
    // matches.
    const ProjectNode* match = FindConfiguration(root, configuration, nullptr);
    if (match == nullptr) return;
    Begin(command, tools.linker);
    // Append ignores null, so without "LinkParam" the command is the linker path and a space.
    command->Append(Attribute(match, "LinkParam"));
    return;
  }
  if (!NameIsAnyCase(node, "File")) return;
  Tool tool = ToolFor(tools, node);
  if (tool.path == nullptr) return;
  Begin(command, tool.path);
  command->Append(FileParameters(root, configuration, node, tool.parameter));
}

bool ComposeFileCommand(const ToolPaths& tools, const ProjectNode* root, const char* configuration,
                        const ProjectNode* fileNode, String* command) {
  command->Release();
  Tool tool = ToolFor(tools, fileNode);
  // This test comes before FileParameters because a type without a tool has a null parameter name,
  // which must not reach the name comparison.
  if (!IsCompiledType(tool.type)) return false;
  const char* parameters = FileParameters(root, configuration, fileNode, tool.parameter);
  if (parameters == nullptr) {
    // Unlike ComposeCommand, which would leave the bare tool path, absent parameters put this text
    // in place of the command and still count as success.
    command->Assign(kMissingParameter);
    return true;
  }
  Begin(command, tool.path);
  command->Append(parameters);
  return true;
}

}  // namespace orlix
