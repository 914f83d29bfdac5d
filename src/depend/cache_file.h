// The dependency cache as bytes, so that a host can keep it from one run of
// its own to the next: a fresh process then reads no file that did not
// change, and decides a no-op from the bytes where they lie.
#ifndef ORLIXMAKE_DEPEND_CACHE_FILE_H_
#define ORLIXMAKE_DEPEND_CACHE_FILE_H_

#include <cstddef>
#include <memory>
#include <string>

#include "depend/cache_image.h"
#include "depend/snapshot.h"

namespace orlix {

// Every entry of cache as one cache image (see cache_image.h): what the
// image it was loaded from holds, and what was kept since in its place;
// "" when it would not fit an image.
std::string SaveCache(const DependencyCache& cache);

// Makes cache's image ahead, for a build that waits for its last tools
// with nothing else to do: when its host keeps it, something was kept
// since it was saved, and no image made ahead holds that yet. Nothing for
// a null cache.
void PrepareImage(DependencyCache* cache);

// The image SaveCache gives: the one made ahead when nothing was kept
// since, else one made now. Nothing made ahead stays.
std::string TakeImage(DependencyCache* cache);

// How LoadCache may hold the bytes it is given.
enum class CacheBytes {
  kCopy,     // they are the caller's only during the call
  kInPlace,  // they stay as they are until the next load into the cache, or
             // until the cache is gone, and are 8-aligned
};

// Takes the image in bytes into cache. Into a cache that holds nothing yet
// (a fresh process) the image is read where it lies, or from one copy of
// it, and nothing of it is turned into entries of the cache's own until a
// decision needs one; into a cache that holds entries, each entry of the
// image replaces what the cache held for its file or object, and the cache
// keeps no pointer into bytes. False, changing nothing, when the bytes are
// no cache image of this build's kind; each entry counts only while its file
// keeps the identity it had.
bool LoadCache(const char* data, size_t size, DependencyCache* cache,
               CacheBytes bytes = CacheBytes::kCopy);

// The directives that image keeps for the file at path while it has
// identity; null for none, and for a null image.
std::shared_ptr<const DirectiveList> StoredDirectives(const CacheImage* image,
                                                      const std::string& path,
                                                      const os::FileIdentity& identity);

// The macros that image keeps under key; null for none, and for a null image.
std::shared_ptr<const PredefinedMacros> StoredPredefined(const CacheImage* image,
                                                         const std::string& key);

}  // namespace orlix

#endif  // ORLIXMAKE_DEPEND_CACHE_FILE_H_
