/*
 * Writes the progress of a build to one stream, either as a line that is rewritten in place or as
 * plain lines. statusShown_ ties the methods together: it is true while an unfinished status line
 * stands on the terminal, and whatever prints next must first erase that line or end it with a
 * newline. The public methods that write flush, as a line without a newline could otherwise stay
 * in the buffer.
 */
#include "host/status.h"

#include <cstdlib>

#include "host/terminal.h"

namespace orlix {

Status::Status(std::FILE* out, bool smart, bool color, int width)
    : out_(out), smart_(smart), color_(color), width_(width) {}

Status Status::For(std::FILE* out) {
  const Terminal terminal = TerminalAt(out);
  const char* noColor = std::getenv("NO_COLOR");
  // An empty NO_COLOR counts as unset; a stream that is not smart gets no color either way.
  return Status(out, terminal.smart, terminal.smart && (noColor == nullptr || noColor[0] == '\0'),
                terminal.width);
}

void Status::Print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), out_);
  if (!text.empty() && text.back() != '\n') std::fputc('\n', out_);
}

void Status::ClearStatus() {
  if (!statusShown_) return;
  // Back to the first column, then erase to the end of the line.
  std::fputs("\r\x1b[K", out_);
  statusShown_ = false;
}

namespace {

std::string StatusOf(int finished, int total, const std::string& label) {
  return "[" + std::to_string(finished) + "/" + std::to_string(total) + "] " + label;
}

}  // namespace

// With a width of 80, a longer status keeps 77 characters and gets "...", 80 in all. A width of 4
// or less, 0 for unknown included, cuts nothing.
void Status::Show(std::string status) {
  if (!smart_) {
    Print(status);
  } else {
    // Cut to the terminal's width, so that rewriting it stays on one line.
    if (width_ > 4 && status.size() > static_cast<size_t>(width_))
      status = status.substr(0, static_cast<size_t>(width_) - 3) + "...";
    ClearStatus();
    std::fputs(status.c_str(), out_);
    statusShown_ = true;
  }
}

void Status::Started(int finished, int total, const std::string& label) {
  if (!smart_) return;
  Show(StatusOf(finished, total, label));
  std::fflush(out_);
}

void Status::Ended(int finished, int total, const std::string& label, const std::string& output) {
  Show(StatusOf(finished, total, label));
  if (!output.empty()) {
    // The step's line stays above what its tool said.
    if (statusShown_) std::fputc('\n', out_);
    statusShown_ = false;
    Print(output);
  }
  std::fflush(out_);
}

void Status::Failed(int finished, int total, const std::string& label, const std::string& why,
                    const std::string& command, const std::string& output) {
  Show(StatusOf(finished, total, label));
  if (statusShown_) std::fputc('\n', out_);
  statusShown_ = false;
  std::string failed = color_ ? "\x1b[1;31mFAILED\x1b[0m" : "FAILED";
  Print(failed + ": " + label + " (" + why + ")");
  Print(command);
  if (!output.empty()) Print(output);
  std::fflush(out_);
}

void Status::Line(const std::string& text) {
  ClearStatus();
  Print(text);
  std::fflush(out_);
}

void Status::Finish() {
  if (statusShown_) std::fputc('\n', out_);
  statusShown_ = false;
  std::fflush(out_);
}

}  // namespace orlix
