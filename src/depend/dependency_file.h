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
  void Feed(const char* data, size_t size);
  // Ends the input. False when it was not a dependency file (a rule without
  // ":", a prerequisite with a ":" of its own, a NUL byte, no rule at all):
  // the prerequisites then mean nothing.
  bool Finish();
  // Every rule's prerequisites, in order.
  const std::vector<std::string>& prerequisites() const { return prerequisites_; }

 private:
  void Take(char c);
  void TakeCharacter(char c);
  void EndWord();
  void EndRule();

  std::string word_;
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
