// Where orlixmake keeps the library's dependency cache between its runs: a
// file in the configuration's directory, so that a check in a fresh process
// reads only the files that changed.
#ifndef ORLIXMAKE_HOST_CACHE_STORE_H_
#define ORLIXMAKE_HOST_CACHE_STORE_H_

#include <string>

#include "orlixmake/abi.h"

namespace orlix {

// The file, in configurationDir.
std::string CachePathIn(const std::string& configurationDir);

// Hands what the file holds to the library; a missing or unreadable file is
// an empty cache.
void LoadDependencyCache(const OrlixExtension* extension, const std::string& configurationDir);

// Writes the library's cache to the file (a new file renamed over the old
// one) when it holds anything new and the directory exists; what cannot be
// written is only a cache lost.
void SaveDependencyCache(const OrlixExtension* extension, const std::string& configurationDir);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_CACHE_STORE_H_
