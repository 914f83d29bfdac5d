// A 64-bit hash of bytes, the same in every process of one byte order: what
// orlixmake keeps of a command in its cache, and the sum that tells a cache
// file it wrote from one that was cut or changed.
#ifndef ORLIXMAKE_HOST_HASH64_H_
#define ORLIXMAKE_HOST_HASH64_H_

#include <cstdint>
#include <string_view>

namespace orlix {

// Eight bytes at a time: a no-op hashes every File's command.
uint64_t Hash64(std::string_view bytes, uint64_t seed = 0x9E3779B97F4A7C15ull);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_HASH64_H_
