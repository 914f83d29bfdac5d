#include "host/tool_search.h"

#include <future>
#include <map>
#include <system_error>
#include <vector>

#include "host/command_text.h"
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
  const std::vector<std::string> first = SplitShellWords(attribute.substr(0, end));
  const size_t rest = attribute.find_first_not_of(" \t", end);
  return {first.empty() ? std::string() : first[0],
          rest == std::string::npos ? std::string() : attribute.substr(rest)};
}

namespace {

struct Located {
  bool found;
  std::string path;
  std::string whyNot;
};

bool NamesPath(const std::string& program) {
  return NameStart(program) > 0 || os::IsAbsolutePath(program);
}

// Whether looking for program in the directories of list depends on the
// current directory: a relative name or a relative directory in it.
bool SearchesFromHere(const std::string& program, const std::string& list) {
  if (NamesPath(program)) return true;
  for (size_t begin = 0; begin <= list.size();) {
    size_t end = list.find(os::kPathListSeparator, begin);
    if (end == std::string::npos) end = list.size();
    if (!os::IsAbsolutePath(list.substr(begin, end - begin))) return true;
    begin = end + 1;
  }
  return false;
}

// The first program of that name in the directories of list (as PATH
// lists them); "" for none. Looked for once a process for each list (and
// current directory, where the search depends on it): the projects of a
// workspace mostly name the same tools, each with a tool directory of its
// own that is looked in only after PATH.
std::string FindOnce(const std::string& program, const std::string& list) {
  static std::map<std::string, std::string> found;
  std::string key = program + '\0' + list;
  if (SearchesFromHere(program, list)) key += '\0' + os::CurrentDir();
  auto known = found.find(key);
  if (known == found.end())
    known = found.emplace(std::move(key), os::FindProgram(program, list, "")).first;
  return known->second;
}

Located Search(const std::string& program, const std::string& toolDir, const std::string& dirs) {
  Located l;
  if (NamesPath(program)) {
    l.path = program;
    l.whyNot = "is no executable file";
    l.found = IsProgramFile(program, &l.path);
    return l;
  }
  if (!program.empty()) {
    for (const std::string& list : {dirs, toolDir}) {
      l.path = FindOnce(program, list);
      if (!l.path.empty()) {
        l.found = true;
        return l;
      }
    }
  }
  l.found = false;
  l.path = AsDirectoryPath(toolDir) + program;
  l.whyNot = "is found neither on PATH (" + dirs + ") nor in the tool directory (" + toolDir + ")";
  return l;
}

}  // namespace

bool LocateTool(const std::string& program, const std::string& toolDir, std::string* found,
                std::string* whyNot) {
  // An absolute path is the same file from anywhere: looked at once a run.
  static std::map<std::string, Located> named;
  std::string dirs;
  Located located;
  if (os::IsAbsolutePath(program)) {
    auto known = named.find(program);
    if (known == named.end()) known = named.emplace(program, Search(program, toolDir, dirs)).first;
    located = known->second;
  } else {
    // The projects of a workspace mostly name the same tools from the same
    // tool directory: searched once, unless the search starts from here.
    static std::map<std::string, Located> searched;  // by program, tool directory, PATH
    os::GetEnv(os::kPathVariable, &dirs);
    std::string key = program + '\0' + toolDir + '\0' + dirs;
    auto known = searched.find(key);
    if (known != searched.end()) {
      located = known->second;
    } else {
      located = Search(program, toolDir, dirs);
      if (!SearchesFromHere(program, dirs) && !SearchesFromHere(program, toolDir))
        searched.emplace(std::move(key), located);
    }
  }
  *found = located.path;
  *whyNot = located.whyNot;
  return located.found;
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

// The questions of this run, by program: asked once per program and run,
// as the answer is the program's.
std::map<std::string, std::shared_future<bool>>& Questions() {
  static std::map<std::string, std::shared_future<bool>> questions;
  return questions;
}

}  // namespace

void AskLinkerSoon(const std::string& program) {
  // A run of the linker costs milliseconds: asked beside the compiles, the
  // first link does not wait for it.
  // Only a program named absolutely: the build's thread changes the
  // current directory meanwhile.
  auto& questions = Questions();
  if (!os::IsAbsolutePath(program) || questions.count(program) != 0) return;
  try {
    questions.emplace(program, std::async(std::launch::async, AskLinker, program).share());
  } catch (const std::system_error&) {
    // No thread to spare: the first link asks, as it waits.
  }
}

bool LinkerWritesDependencyFile(const std::string& program) {
  auto& questions = Questions();
  auto known = questions.find(program);
  if (known == questions.end()) {
    std::promise<bool> answer;
    answer.set_value(AskLinker(program));
    known = questions.emplace(program, answer.get_future().share()).first;
  }
  return known->second.get();
}

void FinishLinkerQuestions() {
  for (auto& question : Questions()) question.second.wait();
}

}  // namespace orlix
