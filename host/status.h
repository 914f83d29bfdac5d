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
  // it may be marked in color (NO_COLOR unset); width: its columns (0: not
  // known), to which the status line is cut.
  Status(std::FILE* out, bool smart, bool color, int width = 0);
  // Smart and colored as the terminal at out and the environment allow.
  static Status For(std::FILE* out);

  // Whether what is shown may be in colour.
  bool color() const { return color_; }

  // What ninja shows, "[finished/total] label": finished counts the steps
  // that have ended, this one included once it has.
  //
  // A step started: on a terminal, its status line; elsewhere nothing, as
  // its line comes when it ends.
  void Started(int finished, int total, const std::string& label);
  // A step ended: its status line, then what its tool printed.
  void Ended(int finished, int total, const std::string& label, const std::string& output);
  // A step failed: its status line, "FAILED: label (why)", the command and
  // what the tool printed.
  void Failed(int finished, int total, const std::string& label, const std::string& why,
              const std::string& command, const std::string& output);
  // A line of orlixmake's own.
  void Line(const std::string& text);
  // Ends the status line.
  void Finish();

 private:
  void ClearStatus();
  // Shows status: rewritten in place on a terminal, a line elsewhere.
  void Show(std::string status);
  void Print(const std::string& text);

  std::FILE* out_;
  bool smart_;
  bool color_;
  bool statusShown_ = false;
  int width_;
};

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_STATUS_H_
