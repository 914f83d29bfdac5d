// Feeds arbitrary bytes to the line reader, the comment remover and the
// directive parser, and checks what they promise: no crash, an accepted name
// never holds a refused character, and an accepted directive written out
// plainly is accepted again with the same kind and name.
#include <cstdint>
#include <cstdio>
#include <string>

#include "depend/source_line.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

void CheckLine(std::string line) {
  std::string stripped = line;
  orlix::StripComments(&stripped);
  Require(stripped.size() <= line.size());

  orlix::IncludeDirective directive;
  if (!orlix::ParseIncludeLine(&line, &directive)) return;
  Require(directive.kind == orlix::kQuoted || directive.kind == orlix::kAngled);
  Require(!directive.name.empty());
  Require(directive.name.find_first_of(" */\\<") == std::string::npos);

  std::string plain = directive.kind == orlix::kAngled ? "#include <" + directive.name + ">"
                                                       : "#include \"" + directive.name + "\"";
  orlix::IncludeDirective again;
  Require(orlix::ParseIncludeLine(&plain, &again));
  Require(again.kind == directive.kind && again.name == directive.name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  CheckLine(std::string(bytes, size));
  if (size == 0) return 0;
  std::FILE* file = fmemopen(const_cast<char*>(bytes), size, "r");
  if (file == nullptr) return 0;
  std::string line;
  size_t total = 0;
  while (orlix::ReadLogicalLine(file, &line)) {
    total += line.size();
    CheckLine(line);
  }
  std::fclose(file);
  Require(total <= size);
  return 0;
}
