// Feeds arbitrary bytes to the line splitter, the directive scanner, the
// condition evaluator and the dependency-file parser, and checks what they
// promise: lines and directives come out the same whatever the blocks the
// bytes arrive in, nothing crashes, an accepted include name never holds a
// refused character, and every condition evaluates without a crash.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "depend/condition.h"
#include "depend/dependency_file.h"
#include "depend/source_line.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

std::vector<std::string> Lines(const char* bytes, size_t size, size_t block) {
  std::vector<std::string> lines;
  orlix::LineSplitter splitter([&](std::string* text, uint32_t number, bool) {
    lines.push_back(std::to_string(number) + ":" + *text);
  });
  for (size_t at = 0; at < size; at += block)
    splitter.Feed(bytes + at, block < size - at ? block : size - at);
  splitter.Finish();
  return lines;
}

std::vector<orlix::Directive> Directives(const char* bytes, size_t size, size_t block) {
  orlix::DirectiveScanner scanner;
  for (size_t at = 0; at < size; at += block)
    scanner.Feed(bytes + at, block < size - at ? block : size - at);
  scanner.Finish();
  return scanner.result().directives;
}

// Every macro is an object-like one that stands for the next letters of
// the input, so that expansions nest.
class FuzzMacros : public orlix::ConditionContext {
 public:
  const orlix::MacroState& Macro(const std::string& name) override {
    state_.kind = name.size() % 3 == 0 ? orlix::MacroState::kObject
                                       : static_cast<orlix::MacroState::Kind>(name.size() % 4);
    state_.value = name.substr(1) + " + 1";
    return state_;
  }
  orlix::Truth HasInclude(int32_t, const std::string&, bool) override {
    return orlix::Truth::kUnknown;
  }

 private:
  orlix::MacroState state_;
};

std::vector<std::string> Prerequisites(const char* bytes, size_t size, size_t block, bool* ok) {
  orlix::DependencyFileParser parser;
  for (size_t at = 0; at < size; at += block)
    parser.Feed(bytes + at, block < size - at ? block : size - at);
  *ok = parser.Finish();
  return parser.prerequisites();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const size_t block = size > 0 ? 1 + data[0] % 17 : 1;

  Require(Lines(bytes, size, block) == Lines(bytes, size, size > 0 ? size : 1));

  std::vector<orlix::Directive> directives = Directives(bytes, size, size > 0 ? size : 1);
  std::vector<orlix::Directive> inBlocks = Directives(bytes, size, block);
  Require(directives.size() == inBlocks.size());
  FuzzMacros macros;
  for (size_t i = 0; i < directives.size(); ++i) {
    const orlix::Directive& d = directives[i];
    Require(d.line >= 1 && d.line == inBlocks[i].line && d.text == inBlocks[i].text);
    if (d.kind == orlix::DirectiveKind::kInclude && d.include.kind != orlix::kMacro)
      Require(!d.include.name.empty() && d.include.name.find_first_of("*<") == std::string::npos);
    if (d.kind == orlix::DirectiveKind::kIf) orlix::EvaluateCondition(d.text, macros);
  }

  bool wholeOk = false, blocksOk = false;
  std::vector<std::string> listed = Prerequisites(bytes, size, size > 0 ? size : 1, &wholeOk);
  Require(Prerequisites(bytes, size, block, &blocksOk) == listed && blocksOk == wholeOk);
  return 0;
}
