/*
 * Folds the input into a running 64-bit state one word at a time, stirring each with Mix, and
 * starts from the length as well as the seed.
 */
#include "host/hash64.h"

#include <cstring>

namespace orlix {

namespace {

uint64_t Mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 33);
}

}  // namespace

uint64_t Hash64(std::string_view bytes, uint64_t seed) {
  const uint64_t k = 0x100000001B3ull * 0x9FB21C651E98DF25ull;
  uint64_t h = seed ^ (bytes.size() * k);
  const char* at = bytes.data();
  size_t left = bytes.size();
  for (; left >= 8; at += 8, left -= 8) {
    uint64_t word;
    std::memcpy(&word, at, 8);
    h = (h ^ Mix(word)) * k;
    h = (h << 29) | (h >> 35);
  }
  // Holds the last 0 to 7 bytes, zeros filling the rest: 11 bytes make one full word and leave 3.
  uint64_t tail = 0;
  std::memcpy(&tail, at, left);
  return Mix(h ^ Mix(tail ^ left));
}

}  // namespace orlix
