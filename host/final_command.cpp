#include "host/final_command.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "commands/compose.h"
#include "depend/paths.h"
#include "platform/os.h"

namespace orlix {

bool GccLike(const std::string& program) { return IsGccLike(program); }

bool AsksForDependencyFile(const std::vector<std::string>& words) {
  for (const std::string& w : words) {
    for (const char* option : {"-MD", "-MMD", "-M", "-MM", "-MF"}) {
      if (w == option) return true;
    }
    if (w.compare(0, 6, "-Wp,-M") == 0) return true;
  }
  return false;
}

bool SetsColor(const std::vector<std::string>& words) {
  for (const std::string& w : words) {
    if (w.compare(0, 20, "-fdiagnostics-color") == 0 || w == "-fno-diagnostics-color") return true;
  }
  return false;
}

bool IsMissingParameter(const std::string& composed) { return composed == kMissingParameter; }

FinalCommands::FinalCommands(const Placeholders& placeholders, CommandSettings settings)
    : placeholders_(placeholders), settings_(std::move(settings)) {}

const FinalCommands::Additions& FinalCommands::AdditionsFor(const std::string& composed) {
  // Told by the composed command, as the names placeholders fill in are no
  // options.
  auto found = additions_.find(composed);
  if (found == additions_.end()) {
    const std::vector<std::string> words = os::SplitCommandLine(composed);
    const bool gcc = !words.empty() && GccLike(words[0]);
    found = additions_
                .emplace(composed, Additions{gcc && settings_.dependencyFiles &&
                                                 !AsksForDependencyFile(words),
                                             gcc && settings_.color && !SetsColor(words)})
                .first;
  }
  return found->second;
}

bool FinalCommands::Make(const std::string& composed, const SourceFile* file,
                         const std::string& object, std::string* command, std::string* error) {
  const std::string step = file != nullptr ? file->source : "the link";
  if (IsMissingParameter(composed)) {
    *error = step + " has no compiler parameters for configuration " + placeholders_.config();
    return false;
  }
  if (!placeholders_.Expand(composed, file ? file->source : "", object, command, error)) {
    *error = step + ": " + *error;
    return false;
  }
  if (file == nullptr || !IsCompiledType(file->type)) return true;
  // A gcc-like compiler writes the list of files it read beside the object.
  if (AdditionsFor(composed).dependencyFile) command->insert(FirstWordEnd(*command), " -MMD");
  if (!settings_.launcher.empty()) *command = settings_.launcher + " " + *command;
  return true;
}

std::string FinalCommands::Run(const std::string& composed, const SourceFile* file,
                               const std::string& command) {
  if (file == nullptr || !IsCompiledType(file->type) || !AdditionsFor(composed).color)
    return command;
  // After the compiler, which follows the launcher when there is one.
  std::string run = command;
  const size_t launcher = settings_.launcher.empty() ? 0 : settings_.launcher.size() + 1;
  run.insert(launcher + FirstWordEnd(run.substr(launcher)), " -fdiagnostics-color=always");
  return run;
}

}  // namespace orlix
