// What orlixmake shows while it builds. On a terminal, one status line
// rewritten in place, with what the tools say printed above it and FAILED in
// red; elsewhere (a pipe, a CI log) plain lines.
#ifndef ORLIXMAKE_HOST_STATUS_H_
#define ORLIXMAKE_HOST_STATUS_H_

#include <cstdio>
#include <string>

namespace orlix {

class Status {
 public:
  // smart: a terminal that takes the line to be rewritten; color: whether
  // it may be marked in color (NO_COLOR unset).
  Status(std::FILE* out, bool smart, bool color);
  // Smart and colored as the terminal at out and the environment allow.
  static Status For(std::FILE* out);

  // Whether what is shown may be in colour.
  bool color() const { return color_; }

  // A step started: "[position/total] label".
  void Started(int position, int total, const std::string& label);
  // A step ended: what its tool printed, below its status line.
  void Ended(const std::string& label, const std::string& output);
  // A step failed: "FAILED: label (why)", the command, what the tool printed.
  void Failed(const std::string& label, const std::string& why, const std::string& command,
              const std::string& output);
  // A line of orlixmake's own.
  void Line(const std::string& text);
  // Ends the status line.
  void Finish();

 private:
  void ClearStatus();
  // Shows the last status line again below what was printed over it.
  void RestoreStatus();
  void Print(const std::string& text);

  std::FILE* out_;
  bool smart_;
  bool color_;
  bool statusShown_ = false;
  std::string lastStatus_;
  int width_ = 0;
};

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_STATUS_H_
