// Feeds arbitrary bytes to the file reader, the line reader, the comment
// remover and the directive parser, and checks what they promise: the file
// reader gives the pieces fgets gives, nothing crashes, an accepted name
// never holds a refused character, and an accepted directive written out
// plainly is accepted again with the same kind and name.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "depend/source_line.h"
#include "platform/os.h"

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

// The input, written to a file of its own.
const std::string& InputFile(const char* bytes, size_t size) {
  static std::string path = [] {
    char name[] = "/tmp/orlixmake-fuzz-XXXXXX";
    int fd = mkstemp(name);
    Require(fd >= 0);
    close(fd);
    return std::string(name);
  }();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  Require(file != nullptr && std::fwrite(bytes, 1, size, file) == size);
  std::fclose(file);
  return path;
}

// The reader's pieces are fgets's, for a piece size taken from the input.
void CheckPieces(const std::string& path, int size) {
  orlix::os::TextFile reader;
  orlix::os::FileTime time;
  Require(reader.Open(path, &time));
  std::FILE* stream = std::fopen(path.c_str(), "r");
  Require(stream != nullptr);
  char mine[256], theirs[256];
  for (;;) {
    // The same filling in both, so that the bytes each wrote can be compared.
    std::memset(mine, 0x55, sizeof mine);
    std::memset(theirs, 0x55, sizeof theirs);
    bool gotMine = reader.ReadPiece(mine, size);
    bool gotTheirs = std::fgets(theirs, size, stream) != nullptr;
    Require(gotMine == gotTheirs);
    if (!gotMine) break;
    Require(std::memcmp(mine, theirs, sizeof mine) == 0);
  }
  std::fclose(stream);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  CheckLine(std::string(bytes, size));
  const std::string& path = InputFile(bytes, size);
  CheckPieces(path, size > 0 ? 2 + data[0] % 254 : 200);

  orlix::os::TextFile file;
  orlix::os::FileTime time;
  Require(file.Open(path, &time));
  std::string line;
  size_t total = 0;
  while (orlix::ReadLogicalLine(file, &line)) {
    total += line.size();
    CheckLine(line);
  }
  Require(total <= size);
  return 0;
}
