// What orlixmake's cache file holds after its header line, laid out to be
// read where it lies once the file is in memory: the log table of each configuration of
// the run, then the library's dependency cache, which the library reads in
// place. A sum over orlixmake's part, and the file's length, tell a file
// that was cut or changed; the library checks its own part.
#ifndef ORLIXMAKE_HOST_CACHE_LAYOUT_H_
#define ORLIXMAKE_HOST_CACHE_LAYOUT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orlix {

struct CacheContents {
  std::vector<std::string_view> logs;  // each the bytes of a LogIndex
  std::string_view library;            // what the library's saveCache gave; empty: nothing
};

// The whole file: header (its first line, with the line end), then
// contents, each part beginning on an 8-byte boundary of the file.
std::string FormatCacheFile(const std::string& header, const CacheContents& contents);

// The parts of file, the whole of one that FormatCacheFile wrote, in
// memory from an 8-byte boundary, whose header line is headerSize bytes long: false
// for one that was cut short, changed after it was written, or written
// where numbers have another byte order or word size. The parts point
// into file.
bool ParseCacheFile(std::string_view file, size_t headerSize, CacheContents* contents);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_CACHE_LAYOUT_H_
