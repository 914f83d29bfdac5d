/*
 * Points descriptor 2 at a temporary file, so that output of C code and child processes is caught
 * too, and reads it back in Finish.
 */
#include "host/stderr_capture.h"

#include <fcntl.h>
#include <unistd.h>

namespace orlix {

StderrCapture::StderrCapture(bool enabled) {
  if (!enabled) return;
  file_ = std::tmpfile();
  if (file_ == nullptr) return;
  // What was buffered earlier still goes to the real stream.
  std::fflush(stderr);
  saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (saved_ < 0 || dup2(fileno(file_), STDERR_FILENO) < 0) {
    if (saved_ >= 0) close(saved_);
    saved_ = -1;
    std::fclose(file_);
    file_ = nullptr;
  }
}

const std::string& StderrCapture::Finish() {
  if (file_ == nullptr) return text_;
  std::fflush(stderr);
  dup2(saved_, STDERR_FILENO);
  close(saved_);
  std::rewind(file_);
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) text_.append(buffer, n);
  std::fclose(file_);
  file_ = nullptr;
  return text_;
}

}  // namespace orlix
