// Where orlixmake keeps the library's dependency cache between its runs: a
// file in the configuration's directory, so that a check in a fresh process
// reads only the files that changed.
#ifndef ORLIXMAKE_HOST_CACHE_STORE_H_
#define ORLIXMAKE_HOST_CACHE_STORE_H_

#include <cstdint>
#include <string>

#include "orlixmake/abi.h"

namespace orlix {

// Hands what the file holds to the library: a missing one, or one that is
// torn, of another version or larger than bound, is an empty cache. False,
// with error set, when what stands in its place is not orlixmake's.
bool LoadDependencyCache(const OrlixExtension* extension, const std::string& configurationDir,
                         uint64_t bound, std::string* error);

// Writes the library's cache to the file (a new file renamed over the old
// one) when it holds anything new and the directory exists; what cannot be
// written is only a cache lost.
void SaveDependencyCache(const OrlixExtension* extension, const std::string& configurationDir);

// Removes the file, when it is orlixmake's; whether none is left.
bool RemoveDependencyCache(const std::string& configurationDir);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_CACHE_STORE_H_
