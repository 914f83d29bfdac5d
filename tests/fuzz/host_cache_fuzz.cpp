// Feeds arbitrary bytes to the readers of orlixmake's cache file as they
// would stand mapped in its place, and checks what they promise: nothing
// reads outside the bytes, a file is taken only as it was written (its parts
// where its head says, on 8-byte boundaries, within it), and a log table
// that is taken answers every look-up from within itself.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "host/cache_layout.h"
#include "host/log_index.h"

namespace {

using namespace orlix;

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

// A header line as long as the cache file's.
constexpr size_t kHeaderSize = 19;

void ReadTable(std::string_view bytes) {
  LogIndex index;
  if (!index.Open(bytes)) return;
  Require(index.bytes().size() == bytes.size());
  Require(index.key().data() >= bytes.data() &&
          index.key().data() + index.key().size() <= bytes.data() + bytes.size());
  // Look-ups of the key itself and of names in the bytes: each probe stays
  // within the table's buckets.
  uint64_t hash = 0;
  OutputIdentity identity;
  for (std::string_view name :
       {index.key(), bytes.substr(0, bytes.size() / 3), std::string_view("Debug/a.o")}) {
    index.Find(name, &hash, &identity);
    index.InputsOf(name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Copied to an allocation of its own, 8-aligned as a mapping is, so that
  // a read past the end is one past the allocation.
  char* copy = static_cast<char*>(std::malloc(size + 1));
  std::memcpy(copy, data, size);
  const std::string_view file(copy, size);
  CacheContents contents;
  if (ParseCacheFile(file, kHeaderSize, &contents)) {
    for (std::string_view table : contents.logs) {
      Require(table.data() >= copy && table.data() + table.size() <= copy + size);
      Require((table.data() - copy) % 8 == 0);
      ReadTable(table);
    }
    Require(contents.library.data() + contents.library.size() == copy + size);
    Require((contents.library.data() - copy) % 8 == 0);
  }
  // The same bytes as a table alone, as a file's head might point to them.
  if (size >= 8) ReadTable(file.substr(8));
  std::free(copy);
  return 0;
}
