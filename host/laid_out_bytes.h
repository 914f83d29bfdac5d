// Numbers at byte offsets of a file laid out to be read where it lies (the
// cache file and the tables in it), in the writer's byte order, which the
// file's head names: read and written through memcpy, so that the bytes
// need no alignment of their own and no field is read out of bounds.
#ifndef ORLIXMAKE_HOST_LAID_OUT_BYTES_H_
#define ORLIXMAKE_HOST_LAID_OUT_BYTES_H_

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace orlix {

// The number at at; at + sizeof(T) must lie within bytes.
template <typename T>
T ReadAt(std::string_view bytes, uint64_t at) {
  T value;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

// Writes value at at, which must lie within *bytes with its size.
template <typename T>
void PutAt(std::string* bytes, uint64_t at, T value) {
  std::memcpy(&(*bytes)[at], &value, sizeof value);
}

// Whether [at, at + length) lies within size bytes, without overflow.
inline bool Within(uint64_t at, uint64_t length, uint64_t size) {
  return at <= size && length <= size - at;
}

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_LAID_OUT_BYTES_H_
