/*
 * Reduces a source file's bytes, taken in blocks, to a list of preprocessor directives and the
 * name of its include guard, if it has one. LineSplitter cuts the blocks at line ends and passes
 * each line to Physical, which joins lines that end in a backslash; Logical then strips comments,
 * parses the rest and lets WatchGuard follow the nesting. A half-read line, an open comment and
 * the conditional depth carry over between calls, so blocks must come in file order. Finish comes
 * last: a final line without a line end, and the guard, are settled only there.
 */
#include "depend/source_line.h"

#include <cstring>
#include <utility>

namespace orlix {

namespace {

// Gives text.size() when only blanks remain, so callers test the result against the size before
// they index with it.
size_t SkipBlanks(const std::string& text, size_t i) {
  while (i < text.size() && IsBlank(text[i])) ++i;
  return i;
}

std::string Trimmed(const std::string& text, size_t from) {
  size_t first = SkipBlanks(text, from);
  // last stops at first, so a text of nothing but blanks gives "" rather than a negative length.
  size_t last = text.size();
  while (last > first && IsBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

// The first LF or CR in [begin, end), or end.
const char* FindLineEnd(const char* begin, const char* end) {
  const char* lf = static_cast<const char*>(std::memchr(begin, '\n', end - begin));
  const char* stop = lf != nullptr ? lf : end;
  // The search for a CR stops at the LF already found, so the earlier of the two wins: in "a\rb\n"
  // the LF is at 3, the CR at 1, and 1 is the answer.
  const char* cr = static_cast<const char*>(std::memchr(begin, '\r', stop - begin));
  return cr != nullptr ? cr : stop;
}

// A name between quotes or angle brackets at i with only blanks after it,
// into result.
bool ParseDelimitedName(const std::string& text, size_t i, IncludeDirective* result) {
  char closing;
  int32_t kind;
  if (i < text.size() && text[i] == '<') {
    kind = kAngled;
    closing = '>';
  } else if (i < text.size() && text[i] == '"') {
    kind = kQuoted;
    closing = '"';
  } else {
    return false;
  }
  size_t close = text.find(closing, i + 1);
  if (close == std::string::npos) return false;
  // Anything but blanks after the closing mark refuses the whole name. result is written only once
  // all checks have passed, so a refusal leaves it as it was.
  if (SkipBlanks(text, close + 1) != text.size()) return false;
  // For "a.h" with its quotes, i is 0 and close is 4, which leaves the 3 characters from position
  // 1. The validity check below also trims the name in place.
  std::string name = text.substr(i + 1, close - i - 1);
  if (!IsValidIncludeName(&name)) return false;
  result->kind = kind;
  result->name = std::move(name);
  return true;
}

// The identifier that starts at i, or "".
std::string IdentifierAt(const std::string& text, size_t i) {
  size_t end = i;
  if (end >= text.size() || !IsIdentifierStart(text[end])) return std::string();
  while (end < text.size() && IsIdentifierChar(text[end])) ++end;
  return text.substr(i, end - i);
}

// Whether the comment-free text so far is "#include" with blanks: an "<"
// after it opens a header name, in which nothing is a comment.
bool OpensHeaderName(const std::string& text) {
  size_t i = SkipBlanks(text, 0);
  if (i >= text.size() || text[i] != '#') return false;
  i = SkipBlanks(text, i + 1);
  std::string word = IdentifierAt(text, i);
  if (word != "include" && word != "include_next") return false;
  // The "<" must come directly after the word: "# include " passes, while "#if a " does not, so
  // there "<" stays an operator and a later "//" still starts a comment.
  return SkipBlanks(text, i + word.size()) == text.size();
}

// Copies the literal that opens at line[i] (closed by close, with backslash
// escapes unless it is a header name) to out; the position after it.
size_t CopyLiteral(const std::string& line, size_t i, char close, bool escapes, std::string* out) {
  size_t j = i + 1;
  while (j < line.size() && line[j] != close) j += escapes && line[j] == '\\' ? 2 : 1;
  // A backslash as the last character moves j one past the end, so j is brought back to the size.
  // A literal that is never closed takes the rest of the line.
  j = j < line.size() ? j + 1 : line.size();
  out->append(line, i, j - i);
  return j;
}

// i must stand right after the directive's word. A delimited name may follow at once, as in
// #include"a.h", but a macro needs a blank before it. A malformed delimited name is refused, not
// taken for a macro.
bool ParseInclude(const std::string& text, size_t i, Directive* result) {
  const size_t after = i;
  i = SkipBlanks(text, i);
  if (i >= text.size()) return false;
  if (text[i] == '<' || text[i] == '"') return ParseDelimitedName(text, i, &result->include);
  // Anything else after a blank is a macro.
  if (i == after) return false;
  result->include.kind = kMacro;
  result->include.name = Trimmed(text, i);
  return true;
}

// The name after an #ifdef-like word or #undef; false when there is none.
bool ParseName(const std::string& text, size_t i, Directive* result) {
  result->macro = IdentifierAt(text, SkipBlanks(text, i));
  return !result->macro.empty();
}

// After "#define A(x) x" the kind is kDefineFunction and text is "(x) x"; after "#define A (x)" it
// is kDefine and text is "(x)". The parameter list thus stays at the front of text for whoever
// reads it.
bool ParseDefine(const std::string& text, size_t i, Directive* result) {
  if (i >= text.size() || !IsBlank(text[i])) return false;
  i = SkipBlanks(text, i);
  result->macro = IdentifierAt(text, i);
  if (result->macro.empty()) return false;
  i += result->macro.size();
  // A "(" right after the name makes a function-like macro.
  result->kind =
      i < text.size() && text[i] == '(' ? DirectiveKind::kDefineFunction : DirectiveKind::kDefine;
  result->text = Trimmed(text, i);
  return true;
}

// The macro of "!defined(NAME)" or "!defined NAME", or "".
std::string NegatedDefined(const std::string& text) {
  size_t i = SkipBlanks(text, 0);
  if (i >= text.size() || text[i] != '!') return std::string();
  i = SkipBlanks(text, i + 1);
  if (IdentifierAt(text, i) != "defined") return std::string();
  i = SkipBlanks(text, i + 7);
  const bool paren = i < text.size() && text[i] == '(';
  if (paren) i = SkipBlanks(text, i + 1);
  std::string name = IdentifierAt(text, i);
  i = SkipBlanks(text, i + name.size());
  if (paren) {
    if (i >= text.size() || text[i] != ')') return std::string();
    i = SkipBlanks(text, i + 1);
  }
  // Text left over, as in "!defined(A) && B", means that the condition depends on more than one
  // macro, so it names no guard.
  return i == text.size() ? name : std::string();
}

}  // namespace

// CR and LF are left out because LineSplitter has already taken them as line ends.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

// Compares plain ASCII ranges, so the locale has no influence and bytes above 127 end an
// identifier.
bool IsIdentifierStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool IsIdentifierChar(char c) { return IsIdentifierStart(c) || (c >= '0' && c <= '9'); }

LineSplitter::LineSplitter(Line line) : line_(std::move(line)) {}

void LineSplitter::Feed(const char* data, size_t size) {
  const char* p = data;
  const char* const end = data + size;
  // The last block ended in a CR. An LF that opens this one belongs to the same line end: "a\r"
  // followed by "\nb" is two lines, not three. An empty block leaves the flag for the next one.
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
    Keep(p, e);
    Emit();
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
  // begun_ is tested rather than current_, which is also empty for a last line that held only NUL
  // bytes. A file that ends in a line end gets no extra empty line.
  if (begun_) Emit();
  afterCR_ = false;
}

// Adds a piece to the current line without its NUL bytes, which take no room. Past kMaxLine the
// excess is dropped and cut_ set, so current_ never exceeds the limit and the subtraction for room
// cannot wrap.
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
  // The callback gets a pointer to the splitter's own buffer, which is cleared right after the
  // call; it must copy or take the text before it returns.
  line_(&current_, number_, cut_);
  current_.clear();
  begun_ = false;
  cut_ = false;
  ++number_;
}

// Replaces each closed block comment with one blank, so that words on either side stay apart.
// inComment carries an open comment to the next call. Literals are copied whole, so "a//b" in
// quotes or in an include's angle brackets keeps its slashes.
void StripComments(std::string* line, bool* inComment) {
  const std::string& text = *line;
  // Most lines hold neither a comment nor the end of one: one scan.
  if (!*inComment && text.find('/') == std::string::npos) return;
  std::string kept;
  size_t i = 0;
  while (i < text.size()) {
    if (*inComment) {
      size_t close = text.find("*/", i);
      if (close == std::string::npos) {
        i = text.size();
        break;
      }
      *inComment = false;
      // The blank is added where the comment closes, so a comment over several lines leaves it on
      // its last line.
      kept += ' ';
      i = close + 2;
      continue;
    }
    const char c = text[i];
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') break;
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      *inComment = true;
      i += 2;
    } else if (c == '"' || c == '\'') {
      i = CopyLiteral(text, i, c, true, &kept);
    } else if (c == '<' && OpensHeaderName(kept)) {
      i = CopyLiteral(text, i, '>', false, &kept);
    } else {
      kept += c;
      ++i;
    }
  }
  line->swap(kept);
}

// Expects a joined line without comments. On false, result may already be partly filled and must
// not be used. A lone "#" or an unlisted word gives false, and the caller then treats the line as
// ordinary text.
bool ParseDirective(const std::string& text, Directive* result) {
  size_t i = SkipBlanks(text, 0);
  if (i >= text.size() || text[i] != '#') return false;
  i = SkipBlanks(text, i + 1);
  const std::string word = IdentifierAt(text, i);
  i += word.size();
  static const struct {
    const char* word;
    DirectiveKind kind;
  } kWords[] = {
      {"include", DirectiveKind::kInclude},   {"define", DirectiveKind::kDefine},
      {"undef", DirectiveKind::kUndef},       {"if", DirectiveKind::kIf},
      {"ifdef", DirectiveKind::kIfdef},       {"ifndef", DirectiveKind::kIfndef},
      {"elif", DirectiveKind::kElif},         {"elifdef", DirectiveKind::kElifdef},
      {"elifndef", DirectiveKind::kElifndef}, {"else", DirectiveKind::kElse},
      {"endif", DirectiveKind::kEndif},       {"pragma", DirectiveKind::kPragmaOnce},
  };
  for (const auto& known : kWords) {
    if (word != known.word) continue;
    // ParseDefine may still change this kind to kDefineFunction.
    result->kind = known.kind;
    switch (known.kind) {
      case DirectiveKind::kInclude:
        return ParseInclude(text, i, result);
      case DirectiveKind::kDefine:
        return ParseDefine(text, i, result);
      case DirectiveKind::kUndef:
      case DirectiveKind::kIfdef:
      case DirectiveKind::kIfndef:
      case DirectiveKind::kElifdef:
      case DirectiveKind::kElifndef:
        // A conditional without its name is an error the compile reports;
        // kept without one, it counts as a condition not known.
        return ParseName(text, i, result) || known.kind != DirectiveKind::kUndef;
      case DirectiveKind::kIf:
      case DirectiveKind::kElif:
        result->text = Trimmed(text, i);
        return true;
      case DirectiveKind::kPragmaOnce:
        return Trimmed(text, i) == "once";
      default:
        return true;  // #else and #endif
    }
  }
  return false;
}

// Reads a macro's replacement text as a header name, quoted or angled; include is untouched when
// it is neither.
bool HeaderNameOf(const std::string& replacement, IncludeDirective* include) {
  return ParseDelimitedName(replacement, SkipBlanks(replacement, 0), include);
}

bool IsValidIncludeName(std::string* name) {
  *name = Trimmed(*name, 0);
  return !name->empty() && name->find_first_of("*<") == std::string::npos;
}

bool IsIdentifier(const std::string& text) {
  return !text.empty() && IdentifierAt(text, 0).size() == text.size();
}

// The callback holds this, so the scanner must stay at the same address while lines are fed to it.
DirectiveScanner::DirectiveScanner()
    : lines_(
          [this](std::string* text, uint32_t number, bool cut) { Physical(text, number, cut); }) {}

void DirectiveScanner::Physical(std::string* text, uint32_t number, bool cut) {
  if (logical_.empty()) logicalLine_ = number;
  // A backslash at the end (blanks after it are forgiven, as the compiler
  // forgives them) splices the next line on.
  size_t end = text->size();
  while (end > 0 && IsBlank((*text)[end - 1])) --end;
  const bool spliced = end > 0 && (*text)[end - 1] == '\\';
  // A piece that would take the joined line past the limit is left out whole, and the line is
  // marked as cut.
  if (logical_.size() + text->size() > LineSplitter::kMaxLine) {
    logicalCut_ = true;
  } else {
    // The backslash and the blanks after it are left out: for "ab\" followed by two blanks, the
    // size is 5, end is 3, and 2 characters are added.
    logical_.append(*text, 0, spliced ? end - 1 : text->size());
  }
  logicalCut_ = logicalCut_ || cut;
  if (!spliced) Logical();
}

void DirectiveScanner::Logical() {
  // Comments go only after the lines are joined, so a "//" comment that ends in a backslash
  // swallows the next line too.
  StripComments(&logical_, &inComment_);
  Directive d;
  if (ParseDirective(logical_, &d)) {
    d.line = logicalLine_;
    // A condition cut short is no condition known.
    if (logicalCut_ && (d.kind == DirectiveKind::kIf || d.kind == DirectiveKind::kElif))
      d.text += " #";
    // Must come before the move below, which empties the strings that WatchGuard reads.
    WatchGuard(&d);
    result_.directives.push_back(std::move(d));
  } else if (SkipBlanks(logical_, 0) < logical_.size()) {
    WatchGuard(nullptr);
  }
  logical_.clear();
  logicalCut_ = false;
}

// Looks for a single #ifndef NAME or #if !defined NAME that encloses everything but blanks and
// comments. outside_ is never reset here: once set, it rules a guard out for the whole file.
void DirectiveScanner::WatchGuard(const Directive* d) {
  if (d == nullptr) {  // anything but a directive that matters
    if (depth_ == 0) outside_ = true;
    return;
  }
  switch (d->kind) {
    case DirectiveKind::kIf:
    case DirectiveKind::kIfdef:
    case DirectiveKind::kIfndef: {
      if (depth_ == 0) {
        std::string name = d->kind == DirectiveKind::kIfndef ? d->macro
                           : d->kind == DirectiveKind::kIf   ? NegatedDefined(d->text)
                                                             : std::string();
        // Only the first conditional at depth 0, with nothing before it, can be the guard; a
        // second one rules out the first as well.
        if (outside_ || guardClosed_ || !candidate_.empty() || name.empty()) {
          outside_ = true;
        } else {
          candidate_ = std::move(name);
        }
      }
      ++depth_;
      break;
    }
    case DirectiveKind::kElif:
    case DirectiveKind::kElifdef:
    case DirectiveKind::kElifndef:
    case DirectiveKind::kElse:
      // At depth 1 the branch belongs to the outermost conditional, so part of the file would be
      // read even with the guard's macro defined. Deeper branches do no harm.
      if (depth_ <= 1) outside_ = true;
      break;
    case DirectiveKind::kEndif:
      if (depth_ == 0) {
        outside_ = true;
      } else if (--depth_ == 0) {
        guardClosed_ = true;
      }
      break;
    default:
      // A #define at depth 1 is fine, so "#ifndef A", "#define A", "#endif" gives the guard A; the
      // same #define after the #endif rules it out.
      if (depth_ == 0) outside_ = true;
  }
}

void DirectiveScanner::Finish() {
  lines_.Finish();
  if (!logical_.empty()) Logical();  // a splice at the very end
  // A conditional still open at the end leaves guardClosed_ false, and no guard is recorded.
  if (!outside_ && guardClosed_) result_.guard = candidate_;
}

}  // namespace orlix
