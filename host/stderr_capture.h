// Collects what is written to the standard error stream while it lives, so
// that the library's scan messages can be summed up instead of repeated.
#ifndef ORLIXMAKE_HOST_STDERR_CAPTURE_H_
#define ORLIXMAKE_HOST_STDERR_CAPTURE_H_

#include <cstdio>
#include <string>

namespace orlix {

class StderrCapture {
 public:
  // Starts collecting; when enabled is false, lets everything through.
  explicit StderrCapture(bool enabled);
  ~StderrCapture() { Finish(); }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Stops collecting and returns what was written (idempotent).
  const std::string& Finish();

 private:
  std::FILE* file_ = nullptr;
  int saved_ = -1;
  std::string text_;
};

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_STDERR_CAPTURE_H_
