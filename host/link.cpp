#include "host/link.h"

#include "host/explain.h"
#include "host/final_command.h"

namespace orlix {

namespace {

// The program's name without its directory.
std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Where the archive stands among an archiver's words: after long options,
// the operation letters and the argument its a, b, i or N modifier takes.
size_t ArchiveIndex(const std::vector<std::string>& words) {
  size_t i = 1;
  while (i < words.size() && words[i].compare(0, 2, "--") == 0) i += words[i] == "--plugin" ? 2 : 1;
  if (i >= words.size()) return words.size();
  const std::string& operation = words[i++];
  for (char modifier : {'a', 'b', 'i', 'N'}) {
    if (operation.find(modifier) != std::string::npos) ++i;
  }
  return i;
}

// Why the first of inputs that is newer than output (its time modified)
// makes the link run; "" when none is. gone: an input that is not there
// counts too.
std::string NewerInput(const std::vector<std::string>& inputs, const std::string& output,
                       int64_t modified, const IdentityLookup& lookup, bool gone) {
  for (const std::string& input : inputs) {
    OutputIdentity read;
    if (!lookup(input, &read)) {
      if (gone) return "it read " + input + ", which is gone";
      continue;
    }
    if (read.modified > modified)
      return input + " (" + FormatTime(read.modified) + ") is newer than " + output + " (" +
             FormatTime(modified) + ")";
  }
  return "";
}

}  // namespace

std::string LinkDependencyFileIn(const std::string& configuration) {
  return configuration + "/.orlixmake_link.d";
}

LinkerKind KindOfLinker(const std::vector<std::string>& words) {
  if (words.empty()) return LinkerKind::kOther;
  if (GccLike(words[0])) return LinkerKind::kGccLike;
  const std::string name = BaseName(words[0]);
  if (name == "ar" || EndsWith(name, "-ar")) return LinkerKind::kArchiver;
  return LinkerKind::kOther;
}

std::vector<std::string> LinkOutputsOf(const std::vector<std::string>& words) {
  const LinkerKind kind = KindOfLinker(words);
  if (kind == LinkerKind::kArchiver) {
    const size_t at = ArchiveIndex(words);
    if (at < words.size()) return {words[at]};
    return {};
  }
  std::vector<std::string> outputs;
  for (size_t i = 1; i < words.size(); ++i) {
    if (words[i] == "-o" && i + 1 < words.size()) {
      outputs.push_back(words[++i]);
    } else if (words[i].size() > 2 && words[i].compare(0, 2, "-o") == 0) {
      outputs.push_back(words[i].substr(2));
    }
  }
  if (outputs.empty() && kind == LinkerKind::kGccLike) outputs.push_back("a.out");
  return outputs;
}

std::vector<std::string> LinkInputsOf(const std::vector<std::string>& words,
                                      const std::string& output) {
  std::vector<std::string> inputs;
  // An archiver's members follow its archive.
  const size_t first =
      KindOfLinker(words) == LinkerKind::kArchiver ? ArchiveIndex(words) + 1 : size_t{1};
  for (size_t i = first; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w == "-o") {
      ++i;
    } else if (w == "-T" && i + 1 < words.size()) {
      inputs.push_back(words[++i]);
    } else if (!w.empty() && w[0] != '-' && w != output) {
      inputs.push_back(w);
    }
  }
  return inputs;
}

LinkDecision DecideLink(const LinkFacts& facts, const IdentityLookup& lookup) {
  if (facts.output.empty()) {
    if (facts.filesRun) return {true, "objects are to be compiled"};
    return {false, ""};
  }
  const Judgement& logged = facts.judgement;
  if (logged.verdict == Verdict::kMissing)
    return {true, "its output " + facts.output + " is missing"};
  if (logged.verdict == Verdict::kStale) return {true, logged.why};
  if (facts.filesRun) return {true, "objects are to be compiled"};
  OutputIdentity output;
  if (!lookup(facts.output, &output)) return {true, "its output " + facts.output + " is missing"};
  if (facts.now > 0 && output.modified > facts.now)
    return {true, facts.output + " has a modification time in the future (" +
                      FormatTime(output.modified) + ")"};
  std::string why = NewerInput(facts.loggedInputs, facts.output, output.modified, lookup, true);
  if (why.empty()) why = NewerInput(facts.inputs, facts.output, output.modified, lookup, false);
  return {!why.empty(), why};
}

}  // namespace orlix
