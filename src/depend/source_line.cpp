#include "depend/source_line.h"

#include <cstring>
#include <utility>

namespace orlix {

namespace {

size_t SkipBlanks(const std::string& text, size_t i) {
  while (i < text.size() && IsBlank(text[i])) ++i;
  return i;
}

bool IsIdentifierStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool IsIdentifierChar(char c) { return IsIdentifierStart(c) || (c >= '0' && c <= '9'); }

// The first LF or CR in [begin, end), or end.
const char* FindLineEnd(const char* begin, const char* end) {
  const char* lf = static_cast<const char*>(std::memchr(begin, '\n', end - begin));
  const char* stop = lf != nullptr ? lf : end;
  const char* cr = static_cast<const char*>(std::memchr(begin, '\r', stop - begin));
  return cr != nullptr ? cr : stop;
}

// After "#" and the directive's word at i: a name between quotes or angle
// brackets with only blanks after it, into result.
bool ParseDelimitedName(const std::string& text, size_t i, IncludeDirective* result) {
  char closing;
  int32_t kind;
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

// The position after "#", blanks and word at the start of text, or npos.
size_t AfterDirectiveWord(const std::string& text, const char* word, size_t length) {
  size_t i = SkipBlanks(text, 0);
  if (i >= text.size() || text[i] != '#') return std::string::npos;
  i = SkipBlanks(text, i + 1);
  if (text.compare(i, length, word) != 0) return std::string::npos;
  return i + length;
}

}  // namespace

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

LineSplitter::LineSplitter(bool hashLinesOnly, Line line)
    : hashLinesOnly_(hashLinesOnly), line_(std::move(line)) {}

void LineSplitter::Feed(const char* data, size_t size) {
  const char* p = data;
  const char* const end = data + size;
  if (afterCR_ && p < end) {
    afterCR_ = false;
    if (*p == '\n') ++p;
  }
  while (p < end) {
    const char* e = FindLineEnd(p, end);
    if (e == end) {
      Keep(p, end);  // the line goes on in the next block
      return;
    }
    if (!begun_ && hashLinesOnly_ && std::memchr(p, '#', e - p) == nullptr) {
      ++number_;  // most lines: looked at once, never copied
    } else {
      Keep(p, e);
      Emit();
    }
    if (*e == '\r') {
      if (e + 1 == end) {
        afterCR_ = true;
      } else if (e[1] == '\n') {
        ++e;
      }
    }
    p = e + 1;
  }
}

void LineSplitter::Finish() {
  if (begun_) Emit();
  afterCR_ = false;
}

void LineSplitter::Keep(const char* begin, const char* end) {
  begun_ = true;
  while (begin < end) {
    const char* nul = static_cast<const char*>(std::memchr(begin, '\0', end - begin));
    const char* stop = nul != nullptr ? nul : end;
    size_t room = kMaxLine - current_.size();
    size_t length = static_cast<size_t>(stop - begin);
    if (length > room) {
      length = room;
      cut_ = true;
    }
    current_.append(begin, length);
    begin = nul != nullptr ? nul + 1 : end;
  }
}

void LineSplitter::Emit() {
  if (!hashLinesOnly_ || (!cut_ && current_.find('#') != std::string::npos))
    line_(&current_, number_);
  current_.clear();
  begun_ = false;
  cut_ = false;
  ++number_;
}

void StripComments(std::string* line) {
  const std::string& text = *line;
  // The first "//" or "/*", whichever starts first, decides; lines without a
  // slash, most of them, cost one scan.
  size_t block = std::string::npos;
  for (size_t at = text.find('/'); at != std::string::npos && at + 1 < text.size();
       at = text.find('/', at + 1)) {
    if (text[at + 1] == '/') {
      line->resize(at);
      return;
    }
    if (text[at + 1] == '*') {
      block = at;
      break;
    }
  }
  if (block == std::string::npos) return;
  // Each "/*" is closed by the first "*/" that starts two bytes after it
  // or later; the next "/*" is looked for after that "*/". What the
  // removals join together is never looked at again, so one pass over the
  // line gives what removing them one by one gives.
  std::string kept;
  size_t from = 0;
  while (block != std::string::npos) {
    size_t close = text.find("*/", block + 2);
    if (close == std::string::npos) break;  // an unterminated comment stays
    kept.append(text, from, block - from);
    from = close + 2;
    block = text.find("/*", from);
  }
  kept.append(text, from, std::string::npos);
  line->swap(kept);
}

bool ParseIncludeLine(std::string* line, IncludeDirective* result) {
  // Removing comments only takes characters away: a line without "#" is no
  // directive, and most lines of a file are not.
  if (line->find('#') == std::string::npos) return false;
  StripComments(line);
  const std::string& text = *line;
  size_t i = AfterDirectiveWord(text, "include", 7);
  if (i == std::string::npos) return false;
  const size_t after = i;
  i = SkipBlanks(text, i);
  if (i >= text.size()) return false;
  if (text[i] == '<' || text[i] == '"') return ParseDelimitedName(text, i, result);
  // Anything else after a blank is a macro; "includes" is another word.
  if (i == after) return false;
  size_t last = text.size();
  while (last > i && IsBlank(text[last - 1])) --last;
  result->kind = kMacro;
  result->name = text.substr(i, last - i);
  return true;
}

bool ParseDefineLine(const std::string& text, MacroDefinition* result) {
  size_t i = AfterDirectiveWord(text, "define", 6);
  if (i == std::string::npos || i >= text.size() || !IsBlank(text[i])) return false;
  i = SkipBlanks(text, i);
  size_t nameEnd = i;
  if (nameEnd >= text.size() || !IsIdentifierStart(text[nameEnd])) return false;
  while (nameEnd < text.size() && IsIdentifierChar(text[nameEnd])) ++nameEnd;
  // A "(" right after the name makes a function-like macro.
  if (nameEnd >= text.size() || text[nameEnd] == '(') return false;
  size_t value = SkipBlanks(text, nameEnd);
  if (value >= text.size() || !ParseDelimitedName(text, value, &result->include)) return false;
  result->name = text.substr(i, nameEnd - i);
  return true;
}

bool IsValidIncludeName(std::string* name) {
  size_t first = 0;
  while (first < name->size() && IsBlank((*name)[first])) ++first;
  size_t last = name->size();
  while (last > first && IsBlank((*name)[last - 1])) --last;
  *name = name->substr(first, last - first);
  return !name->empty() && name->find_first_of("*<") == std::string::npos;
}

bool IsIdentifier(const std::string& text) {
  if (text.empty() || !IsIdentifierStart(text[0])) return false;
  for (char c : text) {
    if (!IsIdentifierChar(c)) return false;
  }
  return true;
}

DirectiveScanner::DirectiveScanner()
    : lines_(true, [this](std::string* text, uint32_t number) { Line(text, number); }) {}

void DirectiveScanner::Line(std::string* text, uint32_t number) {
  Directive d;
  d.line = number;
  if (ParseIncludeLine(text, &d.include)) {
    directives_.push_back(std::move(d));
    return;
  }
  MacroDefinition definition;
  if (ParseDefineLine(*text, &definition)) {  // already stripped by ParseIncludeLine
    d.define = true;
    d.macro = std::move(definition.name);
    d.include = std::move(definition.include);
    directives_.push_back(std::move(d));
  }
}

}  // namespace orlix
