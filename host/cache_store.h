// Where orlixmake keeps what it knows between its runs besides the log: one
// file in the configuration's directory (the workspace's, for a workspace)
// holding the library's dependency cache and a table of each configuration's
// build log, read whole into memory and used where it lies there, so that a
// no-op in a fresh process reads only the files that changed and never the
// text of a log.
#ifndef ORLIXMAKE_HOST_CACHE_STORE_H_
#define ORLIXMAKE_HOST_CACHE_STORE_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/cache_layout.h"
#include "host/log_index.h"
#include "host/own_file.h"
#include "orlixmake/abi.h"

namespace orlix {

class CacheStore {
 public:
  CacheStore() = default;
  CacheStore(const CacheStore&) = delete;
  CacheStore& operator=(const CacheStore&) = delete;

  // Reads the file of directory and hands the library its part: a missing
  // file, or one that is torn, changed, of another version or larger than
  // bound, is an empty cache (the library decides afresh, and the file is
  // written afresh). False, with error set, when what stands in its place
  // is not orlixmake's. The store must outlive the library, which may read
  // its part where it lies in the store until it is unloaded; what happens
  // to the file meanwhile changes none of it.
  bool Load(const OrlixExtension* extension, const std::string& directory, uint64_t bound,
            std::string* error);
  // The table of the log whose absolute path is key, or null.
  const LogIndex* IndexOf(const std::string& key) const;

  // Writes the file afresh (a new file renamed over the old one) when the
  // library's cache holds anything new or a log's table is not the one
  // loaded, and the directory exists: logs, by key, the table of each log
  // ("" for a log that has none). What cannot be written is only a cache
  // lost.
  void Save(const OrlixExtension* extension, const std::string& directory,
            const std::vector<std::pair<std::string, std::string>>& logs);

 private:
  WholeOwnFile file_;
  CacheContents contents_;
  std::vector<LogIndex> indexes_;
  bool libraryTook_ = false;  // the library took the part that was loaded
};

// Removes the file of directory, when it is orlixmake's; whether none is
// left.
bool RemoveDependencyCache(const std::string& directory);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_CACHE_STORE_H_
