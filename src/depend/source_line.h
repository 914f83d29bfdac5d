// Reading source files for what matters to a build: include directives, and
// definitions of macros that stand for a header's name.
//
// A blank is a space, a tab, a form feed or a vertical tab, as the
// compiler takes them.
#ifndef ORLIXMAKE_DEPEND_SOURCE_LINE_H_
#define ORLIXMAKE_DEPEND_SOURCE_LINE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orlix {

bool IsBlank(char c);

// Cuts bytes, fed in blocks of any size, into logical lines as the compiler
// reads them: a line ends at LF, at CR LF or at a lone CR, and NUL bytes
// are dropped. A line of more than kMaxLine bytes is cut there.
class LineSplitter {
 public:
  static constexpr size_t kMaxLine = size_t{16} << 20;
  // line receives each line without its end, with its number (from 1); it
  // may change the text. hashLinesOnly: only lines that hold a "#", the
  // only ones that can be directives, and none that was cut.
  using Line = std::function<void(std::string* text, uint32_t number)>;
  LineSplitter(bool hashLinesOnly, Line line);

  void Feed(const char* data, size_t size);
  // The last line, when the bytes did not end with a line end.
  void Finish();

 private:
  void Keep(const char* begin, const char* end);
  void Emit();

  const bool hashLinesOnly_;
  const Line line_;
  std::string current_;  // the line so far, when it began in an earlier block
  bool begun_ = false;   // whether current_ holds a line that has begun
  bool cut_ = false;
  bool afterCR_ = false;  // a block ended with CR: an LF next belongs to it
  uint32_t number_ = 1;
};

// Removes comments from one line, in place: a "//" that comes before every
// "/*" ends the line; otherwise every "/*" ... "*/" is removed, left to right,
// without leaving a blank, and a "//" after them stays. An unterminated "/*"
// stays as it is. Nothing is carried from one line to the next. One pass,
// whatever the line holds.
void StripComments(std::string* line);

enum IncludeKind : int32_t {
  kQuoted = 0,  // #include "name"
  kAngled = 1,  // #include <name>
  kSource = 2,  // the source file itself, the root of an include tree
  kMacro = 3,   // #include NAME: a macro that stands for the name
};

struct IncludeDirective {
  int32_t kind = kSource;
  std::string name;  // for kMacro, what follows "include", trimmed
};

// Strips the line's comments (or leaves a line without "#", which cannot be
// one, as it is), then tells whether it is an include directive: blanks,
// "#", blanks, the exact word "include", blanks, then a name between "<"
// and ">" or between double quotes with nothing but blanks after it, or
// (after at least one blank) anything else, which is a macro. A quoted or
// angled name must pass IsValidIncludeName. On success, result holds the
// kind and the trimmed name.
bool ParseIncludeLine(std::string* line, IncludeDirective* result);

// A macro that stands for a header: #define NAME "file.h" or <file.h>.
struct MacroDefinition {
  std::string name;
  IncludeDirective include;
};

// Whether a line whose comments were stripped defines an object-like macro
// as a quoted or angled name that IsValidIncludeName accepts, with nothing
// after it.
bool ParseDefineLine(const std::string& line, MacroDefinition* result);

// Trims blanks from both ends of name, in place, and accepts it unless it is
// empty or holds "*" or "<". Names with a directory part and names with
// blanks inside are accepted.
bool IsValidIncludeName(std::string* name);

// Whether text is a C identifier.
bool IsIdentifier(const std::string& text);

// What one file says that matters to a build, in the order it says it.
struct Directive {
  bool define = false;       // a macro definition, not an include
  IncludeDirective include;  // the include, or what the macro stands for
  std::string macro;         // the macro's name, for a definition
  uint32_t line = 0;
};

// The directives of bytes fed in blocks.
class DirectiveScanner {
 public:
  DirectiveScanner();
  DirectiveScanner(const DirectiveScanner&) = delete;
  DirectiveScanner& operator=(const DirectiveScanner&) = delete;

  void Feed(const char* data, size_t size) { lines_.Feed(data, size); }
  // Ends the bytes; then directives() is complete.
  void Finish() { lines_.Finish(); }
  std::vector<Directive>& directives() { return directives_; }

 private:
  void Line(std::string* text, uint32_t number);

  std::vector<Directive> directives_;
  LineSplitter lines_;
};

}  // namespace orlix

#endif  // ORLIXMAKE_DEPEND_SOURCE_LINE_H_
