/*
 * Turns HostString records into plain or std::string text and gives String a heap buffer of its
 * own. Contents are replaced through Adopt, which frees the old buffer and rewrites the record
 * from the private fields; an Append that fits edits in place and refreshes the record itself. New
 * bytes are copied before Adopt runs, since the source may be the buffer it frees.
 */
#include "boundary/host_string.h"

#include <cstring>
#include <new>

namespace orlix {

namespace {

// Sizes cross the boundary as 32-bit fields; anything larger cannot be held.
uint32_t CheckedSize(size_t size) {
  if (size > UINT32_MAX) throw std::bad_alloc();
  return static_cast<uint32_t>(size);
}

}  // namespace

bool HoldsText(const HostString& s) {
  return s.allocated != 0 && s.length != 0 && s.text != nullptr;
}

const char* ReadText(const HostString& s) {
  return (s.allocated == 0 || s.text == nullptr) ? "" : s.text;
}

std::string CopyText(const HostString& s) {
  return HoldsText(s) ? std::string(s.text, s.length) : std::string();
}

void String::Adopt(char* buffer, uint32_t allocated, uint32_t length) {
  delete[] buffer_;
  buffer_ = buffer;
  allocated_ = allocated;
  length_ = length;
  record_.text = buffer_;
  record_.allocated = allocated_;
  record_.length = length_;
}

void String::Assign(const char* text) {
  if (text == nullptr) {
    Release();
    return;
  }
  size_t length = std::strlen(text);
  uint32_t size = CheckedSize(length + 1);
  char* fresh = new char[size];
  std::memcpy(fresh, text, length + 1);
  Adopt(fresh, size, static_cast<uint32_t>(length));
}

void String::Assign(const HostString& other) {
  if (!orlix::HoldsText(other)) {
    Release();
    return;
  }
  uint32_t length = other.length;
  uint32_t size = CheckedSize(size_t{length} + 1);
  char* fresh = new char[size];
  std::memcpy(fresh, other.text, length);
  // The host's bytes need not end in a NUL, so the copy adds one that length does not count.
  fresh[length] = '\0';
  Adopt(fresh, size, length);
}

void String::Append(const char* text) {
  if (text == nullptr) return;
  size_t added = std::strlen(text);
  size_t needed = size_t{length_} + added + 1;
  if (needed > allocated_) {
    // Doubling leaves room for later appends: "abc" plus "de" needs 6 bytes and gets 12.
    // CheckedSize and new can throw only before Adopt, so a failure keeps the old contents.
    uint32_t size = CheckedSize(needed * 2);
    char* fresh = new char[size];
    if (length_ != 0) std::memcpy(fresh, buffer_, length_);
    std::memcpy(fresh + length_, text, added + 1);
    Adopt(fresh, size, static_cast<uint32_t>(needed - 1));
    return;
  }
  std::memmove(buffer_ + length_, text, added + 1);  // text may lie in this buffer
  length_ = static_cast<uint32_t>(needed - 1);
  record_.text = buffer_;
  record_.allocated = allocated_;
  record_.length = length_;
}

void String::Release() { Adopt(nullptr, 0, 0); }

}  // namespace orlix
