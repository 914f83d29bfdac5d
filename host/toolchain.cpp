/*
 * Turns the Toolchain's attributes into tools with a path, a command prefix and a choice by file
 * type. The compiler is resolved first, because the directory it is found in becomes the tool
 * directory that the search for the others falls back on.
 */
#include "host/toolchain.h"

#include <algorithm>

#include "commands/files.h"
#include "host/command_text.h"
#include "host/path_names.h"
#include "host/placeholders.h"

namespace orlix {

namespace {

Tool Resolve(const char* attribute, const std::string& text, const std::string& toolDir) {
  Tool tool;
  tool.attribute = attribute;
  tool.text = text;
  tool.command = SplitTool(text);
  tool.found = LocateTool(tool.command.program, toolDir, &tool.path, &tool.whyNot);
  // A tool not found keeps the program as written, in place of the path LocateTool tried, so
  // Prefix still gives a command.
  if (!tool.found) tool.path = tool.command.program;
  return tool;
}

}  // namespace

std::string Tool::Prefix() const {
  // A command line, as the library composes its commands from it.
  return CommandLineOf(ShellQuote(path) +
                       (command.arguments.empty() ? "" : " " + command.arguments));
}

const Tool* Tools::ForType(int32_t type) const {
  switch (type) {
    case kFileTypeC:
      return &compiler;
    case kFileTypeAssembly:
      return &assembler;
    case kFileTypeCxx:
      return &altCompiler;
    default:
      return nullptr;
  }
}

Tools ResolveTools(const Toolchain& toolchain, const std::string& projectDir,
                   const std::string* launcher) {
  Tools tools;
  // Drops the final "/": "/home/p/" becomes "/home/p".
  const std::string project = projectDir.substr(0, projectDir.size() - 1);
  tools.compiler = Resolve("Compiler", toolchain.compiler, project);
  // For "/usr/bin/gcc" the name starts at 9, so the first 8 characters, "/usr/bin", are the
  // directory.
  const std::string& compiler = tools.compiler.path;
  // The compiler's directory; "/" for one in the root.
  tools.toolDir = !tools.compiler.found || NameStart(compiler) == 0
                      ? project
                      : compiler.substr(0, std::max<size_t>(NameStart(compiler) - 1, 1));
  tools.altCompiler = Resolve("AltCompiler", toolchain.altCompiler, tools.toolDir);
  tools.assembler = Resolve("Assembler", toolchain.assembler, tools.toolDir);
  tools.linker = Resolve("Linker", toolchain.linker, tools.toolDir);
  const std::string& launcherText = launcher != nullptr ? *launcher : toolchain.launcher;
  // A launcher given as "" overrides the Toolchain's too: tools.launcher then stays empty, with
  // found false.
  if (!launcherText.empty())
    tools.launcher =
        Resolve(launcher != nullptr ? "--launcher" : "Launcher", launcherText, tools.toolDir);
  return tools;
}

}  // namespace orlix
