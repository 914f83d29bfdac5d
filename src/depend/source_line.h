// Reading source files for what matters to a build: include directives,
// macro definitions, and the conditionals around them, as the compiler's
// preprocessor sees them (lines spliced, comments removed).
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

// Cuts bytes, fed in blocks of any size, into physical lines as the
// compiler reads them: a line ends at LF, at CR LF or at a lone CR, and NUL
// bytes are dropped. A line of more than kMaxLine bytes is cut there.
class LineSplitter {
 public:
  static constexpr size_t kMaxLine = size_t{16} << 20;
  // line receives each line without its end, with its number (from 1) and
  // whether it was cut; it may change the text.
  using Line = std::function<void(std::string* text, uint32_t number, bool cut)>;
  explicit LineSplitter(Line line);

  void Feed(const char* data, size_t size);
  // The last line, when the bytes did not end with a line end.
  void Finish();

 private:
  void Keep(const char* begin, const char* end);
  void Emit();

  const Line line_;
  std::string current_;  // the line so far, when it began in an earlier block
  bool begun_ = false;   // whether current_ holds a line that has begun
  bool cut_ = false;
  bool afterCR_ = false;  // a block ended with CR: an LF next belongs to it
  uint32_t number_ = 1;
};

// Removes the comments from one logical line, in place, as the compiler
// does: each "/* ... */" becomes one blank, "//" ends the line, and neither
// counts inside a string or character literal (nor inside the <...> of an
// include directive). inComment carries a "/*" that the line leaves open
// into the next line, and tells whether the line began inside one.
void StripComments(std::string* line, bool* inComment);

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

enum class DirectiveKind : uint8_t {
  kInclude,
  kDefine,          // an object-like macro
  kDefineFunction,  // a function-like macro: NAME(
  kUndef,
  kIf,
  kIfdef,
  kIfndef,
  kElif,
  kElifdef,
  kElifndef,
  kElse,
  kEndif,
  kPragmaOnce,
};

// One directive of a file, in the order the file says it.
struct Directive {
  DirectiveKind kind = DirectiveKind::kInclude;
  IncludeDirective include;  // kInclude
  std::string macro;         // the name of kDefine*, kUndef and the *def conditions
  std::string text;          // a definition's replacement, or an #if's condition
  uint32_t line = 0;
};

// What one file says that matters to a build.
struct FileDirectives {
  std::vector<Directive> directives;
  // The macro whose #ifndef (or #if !defined) wraps the whole file with
  // nothing outside it: once it is defined, including the file again reads
  // nothing. "" for none.
  std::string guard;
};

// Reads a comment-free logical line: true when it is a directive that
// matters (see DirectiveKind), which then is in result (its line aside).
// Includes: blanks, "#", blanks, the exact word "include", blanks, then a
// name between "<" and ">" or between double quotes with nothing but
// blanks after it, or (after at least one blank) anything else, which is a
// macro; a quoted or angled name must pass IsValidIncludeName.
bool ParseDirective(const std::string& line, Directive* result);

// Whether a macro's replacement names a header, "file.h" or <file.h>, with
// nothing around it; then include holds its kind and name.
bool HeaderNameOf(const std::string& replacement, IncludeDirective* include);

// Trims blanks from both ends of name, in place, and accepts it unless it is
// empty or holds "*" or "<". Names with a directory part and names with
// blanks inside are accepted.
bool IsValidIncludeName(std::string* name);

bool IsIdentifierStart(char c);
bool IsIdentifierChar(char c);
// Whether text is a C identifier.
bool IsIdentifier(const std::string& text);

// The directives of bytes fed in blocks.
class DirectiveScanner {
 public:
  DirectiveScanner();
  DirectiveScanner(const DirectiveScanner&) = delete;
  DirectiveScanner& operator=(const DirectiveScanner&) = delete;

  void Feed(const char* data, size_t size) { lines_.Feed(data, size); }
  // Ends the bytes; then result() is complete.
  void Finish();
  FileDirectives& result() { return result_; }

 private:
  void Physical(std::string* text, uint32_t number, bool cut);
  void Logical();
  // Follows whether the file is wrapped in one guard, line by line.
  void WatchGuard(const Directive* directive);

  FileDirectives result_;
  std::string logical_;  // physical lines spliced so far
  uint32_t logicalLine_ = 0;
  bool logicalCut_ = false;
  bool inComment_ = false;
  // The guard so far: candidate_ while only its group has been seen.
  std::string candidate_;
  int depth_ = 0;             // conditionals open
  bool outside_ = false;      // something stands outside the first group
  bool guardClosed_ = false;  // the first group has ended
  LineSplitter lines_;
};

}  // namespace orlix

#endif  // ORLIXMAKE_DEPEND_SOURCE_LINE_H_
