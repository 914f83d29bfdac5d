/*
 * Rewrites a link command so that its outputs land in the build directory, and records each move
 * in placed_ under the path the output had in the tree. Since a word is renamed only when its move
 * is already recorded, links have to pass through one LinkPlaces in the order in which they read
 * each other's outputs.
 */
#include "host/link_places.h"

#include <vector>

#include "commands/link_output.h"
#include "host/command_text.h"
#include "depend/paths.h"
#include "platform/os.h"

namespace orlix {

bool HasPlaceInBuildDir(const std::string& output) {
  if (output.empty() || os::IsAbsolutePath(output)) return false;
  const std::string normal = NormalizePath(output);
  // Two dots alone do not lead outside: "..lib/app" passes, as its third character is no
  // separator.
  return !(normal == ".." || (normal.compare(0, 2, "..") == 0 && os::IsDirSeparator(normal[2])));
}

std::string LinkPlaces::Place(const std::string& command, const std::string& projectDir,
                              const std::string& buildDir) {
  const bool outOfTree = NormalizePath(projectDir) != NormalizePath(buildDir);
  // Most runs build in the tree and read no other project's output.
  if (!outOfTree && placed_.empty()) return command;
  std::vector<std::string> words = os::SplitCommandLine(command);
  std::vector<bool> outputs(words.size(), false);
  bool changed = false;
  for (const OutputWord& o : LinkOutputWords(words)) {
    if (o.word >= words.size()) continue;
    outputs[o.word] = true;
    const std::string output = words[o.word].substr(o.at);
    if (!outOfTree || !HasPlaceInBuildDir(output)) continue;
    // Joined without a separator, so buildDir has to end in one.
    const std::string place = buildDir + output;
    placed_[NormalizePath(JoinPath(projectDir, output))] = place;
    words[o.word] = words[o.word].substr(0, o.at) + place;
    changed = true;
  }
  // Word 0, the program, is never renamed, nor is a word that begins with '-', even if a path
  // follows in it.
  for (size_t i = 1; i < words.size(); ++i) {
    if (outputs[i] || words[i].empty() || words[i][0] == '-') continue;
    auto placed = placed_.find(NormalizePath(JoinPath(projectDir, words[i])));
    if (placed == placed_.end()) continue;
    words[i] = placed->second;
    changed = true;
  }
  if (!changed) return command;
  std::string placed;
  for (const std::string& word : words) placed += (placed.empty() ? "" : " ") + ShellQuote(word);
  // Written as every final command is, so that orlixmake's own reading of
  // it gives these words too.
  return CommandLineOf(placed);
}

}  // namespace orlix
