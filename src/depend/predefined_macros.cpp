/*
 * Finds out which macros a gcc-like compiler predefines by running it on an empty input and
 * parsing its answer. PreprocessedLanguage picks the language, PredefinedQuery builds the command
 * line, an Ask runs it and ParsePredefined splits the output into macros. The steps meet only
 * through strings, so each can be used without the others.
 */
#include "depend/predefined_macros.h"

#include <chrono>
#include <cstring>

#include "depend/paths.h"
#include "depend/source_line.h"
#include "runner/single_cmder.h"

namespace orlix {

namespace {

// The input that holds nothing.
#ifdef _WIN32
const char kEmptyInput[] = "NUL";
#else
const char kEmptyInput[] = "/dev/null";
#endif

}  // namespace

// An explicit language wins over the suffix; "none" counts as not given.
std::string PreprocessedLanguage(const std::string& language, const std::string& sourcePath) {
  static const char* const kPreprocessed[] = {
      "c", "c++", "objective-c", "objective-c++", "assembler-with-cpp", "c-header", "c++-header"};
  if (!language.empty() && language != "none") {
    for (const char* known : kPreprocessed) {
      if (language == known) return language;
    }
    return std::string();
  }
  static const struct {
    const char* suffix;
    const char* language;
  } kSuffixes[] = {
      {"c", "c"},
      {"h", "c"},
      {"cc", "c++"},
      {"cp", "c++"},
      {"cpp", "c++"},
      {"cxx", "c++"},
      {"c++", "c++"},
      {"C", "c++"},
      {"CPP", "c++"},
      {"hpp", "c++"},
      {"m", "objective-c"},
      {"mm", "objective-c++"},
      {"S", "assembler-with-cpp"},
      {"sx", "assembler-with-cpp"},
  };
  // For "src/x.cpp" the dot is at 5 and the directory takes 4, so "cpp" is compared. In "a.b/main"
  // the dot at 1 lies inside the directory and is no suffix. The comparison keeps case: "c" is C,
  // "C" is C++.
  const size_t dot = sourcePath.rfind('.');
  if (dot == std::string::npos || dot < DirectoryLength(sourcePath)) return std::string();
  for (const auto& known : kSuffixes) {
    if (sourcePath.compare(dot + 1, std::string::npos, known.suffix) == 0) return known.language;
  }
  return std::string();
}

std::string PredefinedQuery(const std::string& compiler, const std::vector<std::string>& options,
                            const std::string& language) {
  std::string command = os::QuoteWord(compiler);
  for (const std::string& option : options) command += " " + os::QuoteWord(option);
  // -x stands after the options and right before the input, so it decides the language of the
  // empty file, which has no suffix to tell it.
  return command + " -dM -E -x " + os::QuoteWord(language) + " " + kEmptyInput;
}

bool ParsePredefined(const std::string& output, PredefinedMacros* macros) {
  macros->defines.clear();
  size_t at = 0;
  while (at < output.size()) {
    size_t end = output.find('\n', at);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    Directive d;
    if (!ParseDirective(line, &d) ||
        (d.kind != DirectiveKind::kDefine && d.kind != DirectiveKind::kDefineFunction))
      return false;
    // "#define __STDC__ 1" has its name at 8 and its value at 16, giving "__STDC__" and " 1". For
    // "#define F(x) x" the head runs through the parenthesis: "F(x)".
    size_t name = line.find("define") + 6;
    while (name < line.size() && IsBlank(line[name])) ++name;
    const size_t value =
        d.kind == DirectiveKind::kDefine ? name + d.macro.size() : line.find(')', name) + 1;
    // A missing ")" makes npos + 1 wrap to 0.
    if (value == 0 || value > line.size()) return false;
    std::string head = line.substr(name, value - name);
    macros->defines.emplace_back(std::move(head), line.substr(value));
  }
  macros->fingerprint = HashText(output);
  return !macros->defines.empty();
}

RunnerQuery::RunnerQuery(uint32_t timeoutMilliseconds, size_t outputLimit)
    : timeoutMilliseconds_(timeoutMilliseconds),
      runner_(new CSingleCmder(timeoutMilliseconds, outputLimit)) {}

// Defined here, where CSingleCmder is complete, as the unique_ptr needs to delete it.
RunnerQuery::~RunnerQuery() = default;

bool RunnerQuery::Ask(const std::string& commandLine, const std::string& workingDirectory,
                      const std::atomic<int32_t>* abort, std::string* output) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds_);
  CSingleCmder* runner = runner_.get();
  runner->Start(commandLine.c_str(), workingDirectory.empty() ? nullptr : workingDirectory.c_str(),
                nullptr);
  bool ended = false;  // ended it before it was done
  while (!runner->Done()) {
    // Waiting in slices of 50 ms lets an abort or the deadline be noticed while the command is
    // silent.
    CSingleCmder::WaitForAny(&runner, 1, 50);
    if (runner->Done()) break;
    if ((abort != nullptr && abort->load() != 0) || Clock::now() > deadline) {
      ended = true;
      runner->Terminate();
      while (!runner->Done()) CSingleCmder::WaitForAny(&runner, 1, -1);
    }
  }
  runner->EndAbandoned();
  uint32_t processId = 0, exitCode = 0;
  runner->GetResult(&processId, &exitCode);
  // On failure output is left untouched.
  if (ended || exitCode != 0 || runner->OutputCut()) return false;
  *output = runner->GetOutput();
  return true;
}

}  // namespace orlix
