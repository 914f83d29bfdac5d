#include "host/final_command.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "commands/compose.h"
#include "depend/paths.h"
#include "host/command_text.h"
#include "host/hash64.h"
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
    : placeholders_(placeholders),
      settings_(std::move(settings)),
      // Colour is not part of the final command (Run adds it).
      fingerprint_(Hash64(settings_.launcher,
                          placeholders.Fingerprint() ^ (settings_.dependencyFiles ? 1 : 0))) {}

const FinalCommands::Reading& FinalCommands::ReadingOf(const std::string& composed) {
  // The Files of a project mostly share one composed command, one after
  // another.
  if (last_ != nullptr && last_->first == composed) return last_->second;
  auto found = readings_.find(composed);
  if (found == readings_.end()) {
    // Told by the composed command, as the names placeholders fill in are
    // no options.
    const std::vector<std::string> words = SplitShellWords(composed);
    const bool gcc = !words.empty() && GccLike(words[0]);
    Reading reading{{gcc && settings_.dependencyFiles && !AsksForDependencyFile(words),
                     gcc && settings_.color && !SetsColor(words)},
                    NameTemplate(composed),
                    Hash64(composed),
                    std::string::npos};
    // Where the final command's first word ends, when the composed one's
    // ends before its first placeholder.
    const size_t end = FirstWordEnd(composed);
    if (end < composed.find("$(")) reading.firstWordEnd = end;
    found = readings_.emplace(composed, std::move(reading)).first;
  }
  last_ = &*found;
  return found->second;
}

bool FinalCommands::Make(const std::string& composed, const SourceFile* file,
                         const std::string& object, std::string* command, std::string* error) {
  if (!Fill(composed, file, object, command, error)) return false;
  // The tool's words as the command line that reaches it: no shell reads it.
  *command = CommandLineOf(*command);
  return true;
}

bool FinalCommands::Fill(const std::string& composed, const SourceFile* file,
                         const std::string& object, std::string* command, std::string* error) {
  const std::string step = file != nullptr ? file->source : "the link";
  if (IsMissingParameter(composed)) {
    *error = step + " has no compiler parameters for configuration " + placeholders_.config();
    return false;
  }
  const Reading& reading = ReadingOf(composed);
  if (!placeholders_.Expand(reading.text, file ? file->source : "", object, command, error)) {
    *error = step + ": " + *error;
    return false;
  }
  if (file == nullptr || !IsCompiledType(file->type)) return true;
  // A gcc-like compiler writes the list of files it read beside the object.
  if (reading.additions.dependencyFile) {
    const size_t end =
        reading.firstWordEnd != std::string::npos ? reading.firstWordEnd : FirstWordEnd(*command);
    command->insert(end, " -MMD");
  }
  if (!settings_.launcher.empty()) *command = settings_.launcher + " " + *command;
  return true;
}

uint64_t FinalCommands::KeyOf(const std::string& composed, const SourceFile& file, uint64_t seed) {
  uint64_t h = Hash64(file.source, ReadingOf(composed).hash ^ fingerprint_);
  h = Hash64(file.output, h ^ seed);
  h = Hash64(std::to_string(file.type), h);
  return h != 0 ? h : 1;
}

std::string FinalCommands::Run(const std::string& composed, const SourceFile* file,
                               const std::string& command) {
  if (file == nullptr || !IsCompiledType(file->type) || !ReadingOf(composed).additions.color)
    return command;
  // After the compiler, which follows the launcher when there is one.
  std::string run = command;
  const size_t launcher = settings_.launcher.empty() ? 0 : settings_.launcher.size() + 1;
  run.insert(launcher + FirstWordEnd(run.substr(launcher)), " -fdiagnostics-color=always");
  return run;
}

}  // namespace orlix
