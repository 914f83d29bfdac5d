#include "host/link.h"

#include <algorithm>
#include <cctype>

#include "commands/link_output.h"
#include "host/explain.h"
#include "host/final_command.h"

namespace orlix {

namespace {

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

LinkerKind KindOfLinker(const std::vector<std::string>& words) {
  if (words.empty()) return LinkerKind::kOther;
  if (GccLike(words[0])) return LinkerKind::kGccLike;
  if (IsArchiver(words[0])) return LinkerKind::kArchiver;
  return LinkerKind::kOther;
}

std::vector<std::string> WrittenByLink(const std::vector<std::string>& words) {
  std::vector<std::string> outputs = LinkOutputsOf(words);
  if (outputs.empty() && KindOfLinker(words) == LinkerKind::kGccLike) outputs.push_back("a.out");
  return outputs;
}

std::vector<std::string> LinkInputsOf(const std::vector<std::string>& words,
                                      const std::string& output) {
  std::vector<std::string> inputs;
  // An archiver's members follow its archive.
  const size_t first =
      KindOfLinker(words) == LinkerKind::kArchiver ? ArchiveAt(words) + 1 : size_t{1};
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
  // What another project links in this build is newer than this output
  // once it is linked, though it is not yet when the link is judged.
  if (!facts.relinked.empty()) return {true, facts.relinked.front() + " is linked again first"};
  if (!facts.recompiled.empty())
    return {true, facts.recompiled.front() + " is compiled again first"};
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
