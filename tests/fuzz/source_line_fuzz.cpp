// Feeds arbitrary bytes to the line splitter, the comment remover, the
// directive parser and the dependency-file parser, and checks what they
// promise: comment removal gives what the rule gives (removing each comment
// in turn), lines come out the same whatever the blocks the bytes arrive
// in, nothing crashes, an accepted name never holds a refused character, and
// an accepted directive written out plainly is accepted again with the same
// kind and name.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "depend/dependency_file.h"
#include "depend/source_line.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

// The rule for one line, step by step: the first "//" before every "/*"
// ends the line; else each "/*" up to the first "*/" that starts two bytes
// after it is removed, and the next "/*" is looked for where it stood.
void StripCommentsByTheRule(std::string* line) {
  std::string& text = *line;
  size_t slashes = text.find("//");
  size_t block = text.find("/*");
  if (slashes != std::string::npos && (block == std::string::npos || slashes < block)) {
    text.resize(slashes);
    return;
  }
  while (block != std::string::npos) {
    size_t close = text.find("*/", block + 2);
    if (close == std::string::npos) return;
    text.erase(block, close + 2 - block);
    block = text.find("/*", block);
  }
}

void CheckLine(std::string line) {
  std::string fast = line;
  orlix::StripComments(&fast);
  std::string rule = line;
  StripCommentsByTheRule(&rule);
  Require(fast == rule);

  orlix::IncludeDirective directive;
  if (!orlix::ParseIncludeLine(&line, &directive)) return;
  Require(!directive.name.empty());
  if (directive.kind == orlix::kMacro) return;
  Require(directive.kind == orlix::kQuoted || directive.kind == orlix::kAngled);
  Require(directive.name.find_first_of("*<") == std::string::npos);
  Require(!orlix::IsBlank(directive.name.front()) && !orlix::IsBlank(directive.name.back()));

  const char closing = directive.kind == orlix::kAngled ? '>' : '"';
  if (directive.name.find(closing) != std::string::npos) return;
  if (directive.name.find("//") != std::string::npos) return;
  if (directive.name.find("/*") != std::string::npos) return;
  std::string plain = directive.kind == orlix::kAngled ? "#include <" + directive.name + ">"
                                                       : "#include \"" + directive.name + "\"";
  orlix::IncludeDirective again;
  Require(orlix::ParseIncludeLine(&plain, &again));
  Require(again.kind == directive.kind && again.name == directive.name);
}

std::vector<std::string> Lines(const char* bytes, size_t size, size_t block) {
  std::vector<std::string> lines;
  orlix::LineSplitter splitter(false, [&](std::string* text, uint32_t number) {
    lines.push_back(std::to_string(number) + ":" + *text);
  });
  for (size_t at = 0; at < size; at += block)
    splitter.Feed(bytes + at, block < size - at ? block : size - at);
  splitter.Finish();
  return lines;
}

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

  std::vector<std::string> whole = Lines(bytes, size, size > 0 ? size : 1);
  Require(Lines(bytes, size, block) == whole);
  for (const std::string& line : whole) CheckLine(line.substr(line.find(':') + 1));

  orlix::DirectiveScanner scanner;
  scanner.Feed(bytes, size);
  scanner.Finish();
  for (const orlix::Directive& d : scanner.directives()) Require(d.line >= 1);

  bool wholeOk = false, blocksOk = false;
  std::vector<std::string> listed = Prerequisites(bytes, size, size > 0 ? size : 1, &wholeOk);
  Require(Prerequisites(bytes, size, block, &blocksOk) == listed && blocksOk == wholeOk);
  return 0;
}
