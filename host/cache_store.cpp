#include "host/cache_store.h"

#include <string>

#include "host/host_files.h"
#include "host/library.h"
#include "host/own_file.h"

namespace orlix {

namespace {

void Append(void* context, const char* data, int32_t size) {
  static_cast<std::string*>(context)->append(data, static_cast<size_t>(size));
}

}  // namespace

bool LoadDependencyCache(const OrlixExtension* extension, const std::string& configurationDir,
                         uint64_t bound, std::string* error) {
  if (!ORLIXMAKE_OFFERS(extension, loadCache)) return true;
  OwnFile file;
  switch (file.Open(HostFilesIn(configurationDir).cache, kCacheFormat, bound, false)) {
    case OwnState::kForeign:
      *error = file.error();
      return false;
    case OwnState::kOurs:
      if (file.body().size() < INT32_MAX)
        extension->loadCache(file.body().data(), static_cast<int32_t>(file.body().size()));
      return true;
    case OwnState::kStale:
      // Never read: a cold decision, and a cache written afresh once the
      // library has one.
      RemoveDependencyCache(configurationDir);
      return true;
    default:
      return true;
  }
}

void SaveDependencyCache(const OrlixExtension* extension, const std::string& configurationDir) {
  if (!ORLIXMAKE_OFFERS(extension, saveCache)) return;
  std::string bytes, error;
  if (extension->saveCache(Append, &bytes) == 0) return;
  ReplaceOwnFile(HostFilesIn(configurationDir).cache, kCacheFormat, bytes, &error);
}

bool RemoveDependencyCache(const std::string& configurationDir) {
  return RemoveOwnFile(HostFilesIn(configurationDir).cache, kCacheFormat);
}

}  // namespace orlix
