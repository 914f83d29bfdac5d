#include "host/cache_layout.h"

#include <cstdint>
#include <cstring>

#include "host/hash64.h"
#include "host/laid_out_bytes.h"

namespace orlix {

namespace {

const char kMagic[8] = {'o', 'r', 'l', 'i', 'x', 'h', 'o', 's'};
// Read back as 0x04030201 by a machine of the other byte order.
constexpr uint32_t kByteOrder = 0x01020304;

// The head, at the first 8-byte boundary after the header line: the
// magic, the sum (of everything after it up to the library's part), the
// byte order and word size of the writer, the file's length, the count of
// log tables and where the library's part begins; then where each log
// table is and how long.
enum Head : uint64_t {
  kMagicAt = 0,
  kSum = 8,
  kOrder = 16,
  kWordSize = 20,
  kEnd = 24,
  kLogCount = 32,
  kLibraryAt = 40,
  kHeadSize = 48,
};

uint64_t Aligned(uint64_t at) { return (at + 7) / 8 * 8; }

uint64_t SumOf(std::string_view file, uint64_t head, uint64_t libraryAt) {
  return Hash64(file.substr(head + kSum + 8, libraryAt - (head + kSum + 8)));
}

}  // namespace

std::string FormatCacheFile(const std::string& header, const CacheContents& contents) {
  const uint64_t head = Aligned(header.size());
  // Room for every part and its alignment, so that none is copied twice.
  size_t size = head + kHeadSize + contents.logs.size() * 24 + contents.library.size() + 8;
  for (std::string_view log : contents.logs) size += log.size();
  std::string file;
  file.reserve(size);
  file = header;
  file.resize(head + kHeadSize + contents.logs.size() * 16, '\0');
  std::memcpy(&file[head + kMagicAt], kMagic, sizeof kMagic);
  PutAt(&file, head + kOrder, kByteOrder);
  PutAt(&file, head + kWordSize, static_cast<uint32_t>(sizeof(void*)));
  PutAt(&file, head + kLogCount, uint64_t{contents.logs.size()});
  for (size_t i = 0; i < contents.logs.size(); ++i) {
    file.resize(Aligned(file.size()), '\0');
    PutAt(&file, head + kHeadSize + i * 16, uint64_t{file.size()});
    PutAt(&file, head + kHeadSize + i * 16 + 8, uint64_t{contents.logs[i].size()});
    file.append(contents.logs[i]);
  }
  file.resize(Aligned(file.size()), '\0');
  const uint64_t libraryAt = file.size();
  file.append(contents.library);
  PutAt(&file, head + kLibraryAt, libraryAt);
  PutAt(&file, head + kEnd, uint64_t{file.size()});
  PutAt(&file, head + kSum, SumOf(file, head, libraryAt));
  return file;
}

bool ParseCacheFile(std::string_view file, size_t headerSize, CacheContents* contents) {
  *contents = CacheContents();
  const uint64_t head = Aligned(headerSize);
  const uint64_t size = file.size();
  if (!Within(head, kHeadSize, size) ||
      std::memcmp(file.data() + head + kMagicAt, kMagic, sizeof kMagic) != 0 ||
      ReadAt<uint32_t>(file, head + kOrder) != kByteOrder ||
      ReadAt<uint32_t>(file, head + kWordSize) != sizeof(void*) ||
      ReadAt<uint64_t>(file, head + kEnd) != size)
    return false;
  const uint64_t logs = ReadAt<uint64_t>(file, head + kLogCount);
  const uint64_t libraryAt = ReadAt<uint64_t>(file, head + kLibraryAt);
  if (logs > size / 16 || libraryAt % 8 != 0 || !Within(head + kHeadSize, logs * 16, libraryAt) ||
      libraryAt > size || ReadAt<uint64_t>(file, head + kSum) != SumOf(file, head, libraryAt))
    return false;
  for (uint64_t i = 0; i < logs; ++i) {
    const uint64_t at = ReadAt<uint64_t>(file, head + kHeadSize + i * 16);
    const uint64_t length = ReadAt<uint64_t>(file, head + kHeadSize + i * 16 + 8);
    if (at % 8 != 0 || !Within(at, length, libraryAt)) return false;
    contents->logs.push_back(file.substr(at, length));
  }
  contents->library = file.substr(libraryAt);
  return true;
}

}  // namespace orlix
