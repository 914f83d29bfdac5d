#include "depend/source_line.h"

#include <cstring>
#include <utility>

namespace orlix {

namespace {

constexpr int kPieceBuffer = 200;  // fgets gives at most 199 bytes
constexpr size_t kFullPiece = kPieceBuffer - 1;

size_t SkipBlanks(const std::string& text, size_t i) {
  while (i < text.size() && text[i] == ' ') ++i;
  return i;
}

}  // namespace

bool ReadLogicalLine(os::TextFile& file, std::string* line) {
  char piece[kPieceBuffer];
  if (!file.ReadPiece(piece, kPieceBuffer)) return false;
  size_t length = std::strlen(piece);
  line->assign(piece, length);
  while (length == kFullPiece && line->back() != '\n') {
    if (!file.ReadPiece(piece, kPieceBuffer)) break;
    length = std::strlen(piece);
    line->append(piece, length);
  }
  if (!line->empty() && line->back() == '\n') {
    line->pop_back();
    // Text mode drops the carriage return of a CR LF line end on Windows; do
    // the same everywhere, so a file written there reads the same here.
    if (!line->empty() && line->back() == '\r') line->pop_back();
  }
  return true;
}

void StripComments(std::string* line) {
  std::string& text = *line;
  // The first "//" or "/*", whichever starts first, decides; lines without a
  // slash, most of them, cost one scan.
  size_t block = std::string::npos;
  for (size_t at = text.find('/'); at != std::string::npos && at + 1 < text.size();
       at = text.find('/', at + 1)) {
    if (text[at + 1] == '/') {
      text.resize(at);
      return;
    }
    if (text[at + 1] == '*') {
      block = at;
      break;
    }
  }
  while (block != std::string::npos) {
    // A "*/" that overlaps the "/*" does not close it.
    size_t close = text.find("*/", block + 2);
    if (close == std::string::npos) return;
    text.erase(block, close + 2 - block);
    block = text.find("/*", block);
  }
}

bool ParseIncludeLine(std::string* line, IncludeDirective* result) {
  // Removing comments only takes characters away: a line without "#" is no
  // directive, and most lines of a file are not.
  if (line->find('#') == std::string::npos) return false;
  StripComments(line);
  const std::string& text = *line;
  size_t i = SkipBlanks(text, 0);
  if (i >= text.size() || text[i] != '#') return false;
  i = SkipBlanks(text, i + 1);
  if (text.compare(i, 7, "include") != 0) return false;
  i = SkipBlanks(text, i + 7);
  if (i >= text.size()) return false;

  int32_t kind;
  char closing;
  if (text[i] == '<') {
    kind = kAngled;
    closing = '>';
  } else if (text[i] == '"') {
    kind = kQuoted;
    closing = '"';
  } else {
    return false;
  }
  size_t close = text.find(closing, i + 1);
  if (close == std::string::npos) return false;
  if (SkipBlanks(text, close + 1) != text.size()) return false;

  std::string name = text.substr(i + 1, close - i - 1);
  if (!IsValidIncludeName(&name)) return false;
  result->kind = kind;
  result->name = std::move(name);
  return true;
}

bool IsValidIncludeName(std::string* name) {
  size_t first = name->find_first_not_of(' ');
  if (first == std::string::npos) {
    name->clear();
    return false;
  }
  size_t last = name->find_last_not_of(' ');
  *name = name->substr(first, last - first + 1);
  return name->find_first_of(" */\\<") == std::string::npos;
}

}  // namespace orlix
