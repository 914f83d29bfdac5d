#include "host/tool_search.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <vector>

#include "host/final_command.h"
#include "platform/os.h"

extern char** environ;

namespace orlix {

namespace {

bool IsProgram(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

ToolCommand SplitTool(const std::string& attribute) {
  struct stat st;
  if (attribute.find_first_of(" \t") == std::string::npos || stat(attribute.c_str(), &st) == 0)
    return {attribute, ""};
  const size_t end = FirstWordEnd(attribute);
  const std::vector<std::string> first = os::SplitCommandLine(attribute.substr(0, end));
  const size_t rest = attribute.find_first_not_of(" \t", end);
  return {first.empty() ? std::string() : first[0],
          rest == std::string::npos ? std::string() : attribute.substr(rest)};
}

bool LocateTool(const std::string& program, const std::string& toolDir, std::string* found,
                std::string* whyNot) {
  if (program.find('/') != std::string::npos) {
    *found = program;
    *whyNot = "is no executable file";
    return IsProgram(program);
  }
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "";
  for (size_t begin = 0; !program.empty() && begin <= dirs.size();) {
    size_t end = dirs.find(':', begin);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(begin, end - begin);
    *found = (dir.empty() ? "." : dir) + "/" + program;
    if (IsProgram(*found)) return true;
    begin = end + 1;
  }
  *found = toolDir + "/" + program;
  if (!program.empty() && IsProgram(*found)) return true;
  *whyNot = "is found neither on PATH (" + dirs + ") nor in the tool directory (" + toolDir + ")";
  return false;
}

namespace {

bool AskLinker(const std::string& program) {
  std::string args[] = {program, "-Wl,--dependency-file=/dev/null", "-Wl,--version"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
  // The signals orlixmake watches are blocked in its threads; not in the
  // linker's.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  const int error =
      posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (error != 0 || waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
