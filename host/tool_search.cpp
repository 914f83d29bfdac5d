#include "host/tool_search.h"

#include <map>
#include <vector>

#include "host/final_command.h"
#include "host/path_names.h"
#include "platform/os.h"
#include "runner/single_cmder.h"

namespace orlix {

ToolCommand SplitTool(const std::string& attribute) {
  os::FileIdentity identity;
  if (attribute.find_first_of(" \t") == std::string::npos ||
      os::StatPath(attribute, &identity) != os::FileKind::kMissing)
    return {attribute, ""};
  const size_t end = FirstWordEnd(attribute);
  const std::vector<std::string> first = os::SplitCommandLine(attribute.substr(0, end));
  const size_t rest = attribute.find_first_not_of(" \t", end);
  return {first.empty() ? std::string() : first[0],
          rest == std::string::npos ? std::string() : attribute.substr(rest)};
}

bool LocateTool(const std::string& program, const std::string& toolDir, std::string* found,
                std::string* whyNot) {
  if (NameStart(program) > 0 || os::IsAbsolutePath(program)) {
    *found = program;
    *whyNot = "is no executable file";
    return IsProgramFile(program, found);
  }
  std::string dirs;
  os::GetEnv(os::kPathVariable, &dirs);
  if (!program.empty()) {
    for (const std::string& list : {dirs, toolDir}) {
      *found = os::FindProgram(program, list, "");
      if (!found->empty()) return true;
    }
  }
  *found = AsDirectoryPath(toolDir) + program;
  *whyNot = "is found neither on PATH (" + dirs + ") nor in the tool directory (" + toolDir + ")";
  return false;
}

namespace {

bool AskLinker(const std::string& program) {
  // Through the runner the tools run through: windowless, nothing of
  // orlixmake's inherited, its output thrown away.
  CSingleCmder runner;
  const std::string command =
      os::QuoteWord(program) + " -Wl,--dependency-file=" + kNullDevice + " -Wl,--version";
  runner.Run(command.c_str(), nullptr, nullptr);
  uint32_t processId = 0;
  uint32_t exitCode = 0;
  runner.GetResult(&processId, &exitCode);
  return processId != 0 && exitCode == 0;
}

}  // namespace

bool LinkerWritesDependencyFile(const std::string& program) {
  // Asked once per program and run: the answer is the program's, and each
  // question costs a run of the linker on the build's thread, which the
  // links of a workspace would otherwise take in turn.
  static std::map<std::string, bool> answers;
  auto known = answers.find(program);
  if (known == answers.end()) known = answers.emplace(program, AskLinker(program)).first;
  return known->second;
}

}  // namespace orlix
