// Reading and owning HostString records.
#ifndef ORLIXMAKE_BOUNDARY_HOST_STRING_H_
#define ORLIXMAKE_BOUNDARY_HOST_STRING_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "orlixmake/abi.h"

namespace orlix {

// True when s has both a buffer and a nonzero length.
bool HoldsText(const HostString& s);

// The text of s, or "" when s has no buffer. Never null.
const char* ReadText(const HostString& s);

// The bytes s holds (its length, not up to the first NUL), or "" when it
// holds no text.
std::string CopyText(const HostString& s);

// A HostString whose buffer the library allocated. The buffer is freed through
// the string's own pointer, never through the record, so a hook that rewrote
// the record in between cannot make the library free a buffer it does not own.
// Allocation failure throws std::bad_alloc; entry points catch it.
class String {
 public:
  String() = default;
  explicit String(const char* text) { Assign(text); }
  ~String() { Release(); }
  String(const String&) = delete;
  String& operator=(const String&) = delete;

  // Replaces the contents with a fresh buffer of exactly length + 1 bytes.
  // The copy is made before the old buffer is freed, so text may point into
  // this string. A null text empties the string.
  void Assign(const char* text);
  // Copies other's bytes when it holds text; otherwise empties the string.
  void Assign(const HostString& other);
  // Appends text. When the buffer cannot take the result and its terminator,
  // a new one of (old length + added length + 1) * 2 bytes replaces it.
  void Append(const char* text);
  // Frees the buffer; all three fields become 0.
  void Release();

  // The record to hand to the host. The host may rewrite it; this string
  // keeps its own view and restores the record on its next change.
  HostString* record() { return &record_; }
  const char* text() const { return buffer_ ? buffer_ : ""; }
  uint32_t length() const { return length_; }
  uint32_t allocated() const { return allocated_; }
  bool HoldsText() const { return allocated_ != 0 && length_ != 0; }

 private:
  void Adopt(char* buffer, uint32_t allocated, uint32_t length);

  HostString record_{};
  char* buffer_ = nullptr;
  uint32_t allocated_ = 0;
  uint32_t length_ = 0;
};

}  // namespace orlix

#endif  // ORLIXMAKE_BOUNDARY_HOST_STRING_H_
