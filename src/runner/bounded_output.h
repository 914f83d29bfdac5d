// What a run keeps of a tool's output: all of it up to a limit, and past the
// limit its first and last parts with one line between them that says how
// much was left out, so that a tool can print without bound while the host's
// memory stays bounded.
#ifndef ORLIXMAKE_RUNNER_BOUNDED_OUTPUT_H_
#define ORLIXMAKE_RUNNER_BOUNDED_OUTPUT_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace orlix {

class BoundedOutput {
 public:
  // limit: the most bytes kept, the line about what was left out aside; at
  // least 2.
  explicit BoundedOutput(size_t limit);

  // Forgets everything, and frees what it held.
  void Clear();
  // Appends what a read gave, without its NUL bytes. Throws std::bad_alloc
  // when memory runs out; what was kept before stays.
  void Append(const char* data, size_t size);
  // Ends the run's output: from here on text() is the whole kept output.
  void Finish();

  // The kept output; complete once Finish was called.
  const std::string& text() const { return head_; }
  // The kept output, handed over; what stays is empty.
  std::string Take();
  // How many bytes were left out.
  uint64_t dropped() const { return dropped_; }

 private:
  void KeepInRing(const char* data, size_t size);

  size_t limit_;
  // Everything, while it fits; then the first half of the limit.
  std::string head_;
  // Once past the limit: the last half of the limit, as a ring whose oldest
  // byte is at ringStart_.
  std::string ring_;
  size_t ringStart_ = 0;
  bool overflowed_ = false;
  uint64_t dropped_ = 0;
};

// The line that stands where output was left out.
std::string LeftOutLine(uint64_t bytes);

}  // namespace orlix

#endif  // ORLIXMAKE_RUNNER_BOUNDED_OUTPUT_H_
