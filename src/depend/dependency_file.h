// Reading the make-style dependency files that compilers write beside their
// objects (gcc and clang with -MMD): which files a compile read.
#ifndef ORLIXMAKE_DEPEND_DEPENDENCY_FILE_H_
#define ORLIXMAKE_DEPEND_DEPENDENCY_FILE_H_

#include <cstddef>
#include <string>
#include <vector>

namespace orlix {

// Reads a dependency file fed in blocks, as make reads it: rules of targets,
// a ":" and prerequisites; a backslash before a line end continues the line,
// one before a blank or "#" escapes it (2N backslashes before a blank are N
// backslashes and the blank's own meaning), "$$" is "$", "#" starts a
// comment, a CR before a line end is part of that line end (a CR anywhere
// else is a character of a name). Any other backslash is a character of the
// name, as in a Windows path.
class DependencyFileParser {
 public:
  // The most that a file's bytes, and what each name it lists takes beside
  // its letters, may add up to: far above what a compiler lists (one that
  // reads ten thousand headers lists a megabyte), so that what one long
  // line of short names, or one endless name, makes of memory stays small.
  static constexpr size_t kMostKept = size_t{16} << 20;

  // Takes the next block of the file; nothing more is kept of a file once
  // it is found to be none.
  void Feed(const char* data, size_t size);
  // Ends the input. False when it was not a dependency file (a rule without
  // ":", a prerequisite with a ":" of its own, a NUL byte, no rule at all),
  // or one that lists more than any compile reads (kMostKept): the
  // prerequisites then mean nothing.
  bool Finish();
  // Every rule's prerequisites, in order.
  const std::vector<std::string>& prerequisites() const { return prerequisites_; }

 private:
  void Take(char c);
  void TakeCharacter(char c);
  void EndWord();
  void EndRule();
  // Counts size bytes more; a file past kMostKept is none, and lets go of
  // what it kept.
  void Keep(size_t size);

  std::string word_;
  size_t kept_ = 0;         // the bytes fed, and a string's room for each name kept
  size_t backslashes_ = 0;  // pending before the next character
  bool dollar_ = false;     // a "$" waits for the next character
  bool colon_ = false;      // a ":" waits for the next character
  bool comment_ = false;
  bool carriageReturn_ = false;  // a CR waits: a line end's, or a name's
  bool afterColon_ = false;      // in this rule, the targets have ended
  bool ruleHasWords_ = false;
  bool anyRule_ = false;
  bool malformed_ = false;
  std::vector<std::string> prerequisites_;
};

}  // namespace orlix

#endif  // ORLIXMAKE_DEPEND_DEPENDENCY_FILE_H_
