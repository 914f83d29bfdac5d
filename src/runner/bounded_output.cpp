/*
 * Splits each read at its NUL bytes and adds the pieces to head_ until one would pass the limit;
 * from then on KeepInRing holds the newest bytes in a ring. Finish joins head_, the marker line
 * and the ring in reading order, so before it text() lacks the tail.
 */
#include "runner/bounded_output.h"

#include <algorithm>
#include <cstring>

namespace orlix {

BoundedOutput::BoundedOutput(size_t limit) : limit_(std::max<size_t>(limit, 2)) {}

void BoundedOutput::Clear() {
  std::string().swap(head_);
  std::string().swap(ring_);
  ringStart_ = 0;
  overflowed_ = false;
  dropped_ = 0;
}

void BoundedOutput::Append(const char* data, size_t size) {
  const char* end = data + size;
  while (data < end) {
    const char* nul = static_cast<const char*>(std::memchr(data, '\0', end - data));
    const char* stop = nul != nullptr ? nul : end;
    size_t length = static_cast<size_t>(stop - data);
    if (!overflowed_ && head_.size() + length <= limit_) {
      head_.append(data, length);
    } else {
      KeepInRing(data, length);
    }
    data = nul != nullptr ? nul + 1 : end;
  }
}

void BoundedOutput::KeepInRing(const char* data, size_t size) {
  const size_t half = limit_ / 2;
  const size_t capacity = limit_ - half;
  if (!overflowed_) {
    // The limit is reached: the first half stays as it is, what was kept
    // after it is the newest output so far and starts the ring.
    const size_t fill = std::min(half - std::min(half, head_.size()), size);
    // The piece did not fit, so it is long enough to bring head_ to half; the assign below needs
    // that length.
    head_.append(data, fill);
    data += fill;
    size -= fill;
    ring_.reserve(capacity);
    ring_.assign(head_, half, std::string::npos);
    head_.resize(half);
    head_.shrink_to_fit();
    overflowed_ = true;
  }
  if (ring_.size() < capacity) {
    const size_t fill = std::min(capacity - ring_.size(), size);
    ring_.append(data, fill);
    data += fill;
    size -= fill;
  }
  // Each byte left either pushes out an older one or is passed over itself. With limit 10,
  // "abcdefgh" then "ijklmn" keeps "abcde" and "jklmn" and drops 4.
  dropped_ += size;
  if (size >= capacity) {
    // Only the newest bytes stay.
    ring_.assign(data + size - capacity, capacity);
    ringStart_ = 0;
    return;
  }
  while (size > 0) {
    const size_t take = std::min(size, capacity - ringStart_);
    std::memcpy(&ring_[ringStart_], data, take);
    ringStart_ = (ringStart_ + take) % capacity;
    data += take;
    size -= take;
  }
}

void BoundedOutput::Finish() {
  if (!overflowed_) return;
  head_ += LeftOutLine(dropped_);
  head_.append(ring_, ringStart_, std::string::npos);
  head_.append(ring_, 0, ringStart_);
  std::string().swap(ring_);
  ringStart_ = 0;
  overflowed_ = false;
}

std::string BoundedOutput::Take() {
  std::string taken;
  taken.swap(head_);
  // Also resets dropped_, so dropped() has to be read before Take.
  Clear();
  return taken;
}

std::string LeftOutLine(uint64_t bytes) {
  return "\n[... " + std::to_string(bytes) + " bytes of output left out ...]\n";
}

}  // namespace orlix
