#include "host/cache_store.h"

#include <string>

#include "host/host_files.h"
#include "host/library.h"

namespace orlix {

namespace {

void Append(void* context, const char* data, int32_t size) {
  static_cast<std::string*>(context)->append(data, static_cast<size_t>(size));
}

// Hands the library bytes that its saveCache gave, where they lie (the
// store keeps them as long as the library may read them) when it can read
// them there, and as a copy otherwise; whether it took them.
bool HandToLibrary(const OrlixExtension* extension, std::string_view bytes) {
  if (bytes.empty()) return false;
  if (ORLIXMAKE_OFFERS(extension, loadCacheInPlace))
    return extension->loadCacheInPlace(bytes.data(), static_cast<int64_t>(bytes.size())) != 0;
  return ORLIXMAKE_OFFERS(extension, loadCache) && bytes.size() < INT32_MAX &&
         extension->loadCache(bytes.data(), static_cast<int32_t>(bytes.size())) != 0;
}

}  // namespace

bool CacheStore::Load(const OrlixExtension* extension, const std::string& directory, uint64_t bound,
                      std::string* error) {
  switch (file_.Open(HostFilesIn(directory).cache, kCacheFormat, bound)) {
    case OwnState::kForeign:
      *error = file_.error();
      return false;
    case OwnState::kStale:
      // Never read: a cold decision, and a cache written afresh at the end.
      RemoveDependencyCache(directory);
      return true;
    case OwnState::kOurs:
      break;
    default:
      return true;
  }
  // A file cut short or changed is no cache at all: nothing of it is used.
  if (!ParseCacheFile(file_.bytes(), OwnHeaderSize(kCacheFormat), &contents_)) return true;
  for (std::string_view bytes : contents_.logs) {
    LogIndex index;
    if (index.Open(bytes)) indexes_.push_back(index);
  }
  libraryTook_ = HandToLibrary(extension, contents_.library);
  return true;
}

const LogIndex* CacheStore::IndexOf(const std::string& key) const {
  for (const LogIndex& index : indexes_) {
    if (index.key() == key) return &index;
  }
  return nullptr;
}

void CacheStore::Save(const OrlixExtension* extension, const std::string& directory,
                      const std::vector<std::pair<std::string, std::string>>& logs) {
  std::string library;
  bool changed = ORLIXMAKE_OFFERS(extension, saveCache) && extension->saveCache(Append, &library);
  // The library hands over nothing when it holds nothing new: what it took
  // from the file stays as it was read.
  CacheContents contents;
  contents.library = changed || !libraryTook_ ? std::string_view(library) : contents_.library;
  for (const auto& [key, table] : logs) {
    if (table.empty()) continue;
    const LogIndex* loaded = IndexOf(key);
    changed = changed || loaded == nullptr || loaded->bytes() != table;
    contents.logs.push_back(table);
  }
  changed = changed || contents.logs.size() != indexes_.size();
  if (!changed) return;
  const std::string file = FormatCacheFile(std::string(kCacheFormat.header) + "\n", contents);
  std::string error;
  ReplaceOwnFile(HostFilesIn(directory).cache, kCacheFormat,
                 std::string_view(file).substr(OwnHeaderSize(kCacheFormat)), &error,
                 Durability::kRemade);
}

bool RemoveDependencyCache(const std::string& directory) {
  return RemoveOwnFile(HostFilesIn(directory).cache, kCacheFormat);
}

}  // namespace orlix
