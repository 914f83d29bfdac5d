// The dependency cache as bytes, so that a host can keep it from one run of
// its own to the next: a fresh process then reads no file that did not
// change.
#ifndef ORLIXMAKE_DEPEND_CACHE_FILE_H_
#define ORLIXMAKE_DEPEND_CACHE_FILE_H_

#include <cstddef>
#include <string>

#include "depend/snapshot.h"

namespace orlix {

// Every entry of cache, least recently used first.
std::string SaveCache(const DependencyCache& cache);

// Adds the entries of bytes that SaveCache made to cache, each valid only
// while its file keeps the identity it had. Bytes that do not parse end the
// loading there; false when they are no such bytes at all.
bool LoadCache(const char* data, size_t size, DependencyCache* cache);

}  // namespace orlix

#endif  // ORLIXMAKE_DEPEND_CACHE_FILE_H_
