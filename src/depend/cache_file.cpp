#include "depend/cache_file.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

namespace orlix {

namespace {

const char kHeader[] = "orlixmake dependency cache 1\n";
enum Record : uint8_t { kDirectives = 1, kPrerequisites = 2 };

// A sum over the records, eight bytes at a time: bytes changed after they
// were written make the whole cache count for nothing, never for an answer
// of their own.
uint64_t Checksum(const char* data, size_t size) {
  uint64_t hash = 14695981039346656037ull ^ size;
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, data + i, 8);
    hash = (hash ^ word) * 1099511628211ull;
    hash ^= hash >> 29;
  }
  for (; i < size; ++i) hash = (hash ^ static_cast<unsigned char>(data[i])) * 1099511628211ull;
  return hash;
}

class Writer {
 public:
  void Byte(uint8_t b) { out_ += static_cast<char>(b); }
  void Number(uint64_t n) {
    for (int i = 0; i < 8; ++i) out_ += static_cast<char>((n >> (8 * i)) & 0xff);
  }
  void Text(const std::string& text) {
    Number(text.size());
    out_ += text;
  }
  void Identity(const os::FileIdentity& id) {
    Number(id.device);
    Number(id.inode);
    Number(id.size);
    Number(static_cast<uint64_t>(id.modified));
    Number(static_cast<uint64_t>(id.changed));
  }
  std::string& out() { return out_; }

 private:
  std::string out_;
};

// Reads what Writer wrote, never past the end: every failure is sticky.
class Reader {
 public:
  Reader(const char* data, size_t size) : at_(data), end_(data + size) {}
  bool ok() const { return ok_; }
  bool done() const { return at_ == end_; }
  uint8_t Byte() {
    if (!Need(1)) return 0;
    return static_cast<uint8_t>(*at_++);
  }
  uint64_t Number() {
    if (!Need(8)) return 0;
    unsigned char bytes[8];
    std::memcpy(bytes, at_, 8);
    at_ += 8;
    uint64_t n = 0;
    for (int i = 7; i >= 0; --i) n = (n << 8) | bytes[i];
    return n;
  }
  std::string Text() {
    uint64_t size = Number();
    if (!Need(size)) return std::string();
    std::string text(at_, static_cast<size_t>(size));
    at_ += size;
    return text;
  }
  os::FileIdentity Identity() {
    os::FileIdentity id;
    id.device = Number();
    id.inode = Number();
    id.size = Number();
    id.modified = static_cast<os::FileTime>(Number());
    id.changed = static_cast<os::FileTime>(Number());
    return id;
  }
  // A count of items that each take at least one byte.
  uint64_t Count() {
    uint64_t n = Number();
    if (n > static_cast<uint64_t>(end_ - at_)) ok_ = false;
    return ok_ ? n : 0;
  }

 private:
  bool Need(uint64_t bytes) {
    if (ok_ && bytes <= static_cast<uint64_t>(end_ - at_)) return true;
    ok_ = false;
    return false;
  }
  const char* at_;
  const char* end_;
  bool ok_ = true;
};

}  // namespace

std::string SaveCache(const DependencyCache& cache) {
  Writer w;
  cache.directives.ForEach(
      [&](const std::string& path, const os::FileIdentity& identity, const DirectiveList& list) {
        w.Byte(kDirectives);
        w.Text(path);
        w.Identity(identity);
        w.Number(list.size());
        for (const Directive& d : list) {
          w.Byte(d.define ? 1 : 0);
          w.Number(static_cast<uint64_t>(d.include.kind));
          w.Number(d.line);
          w.Text(d.include.name);
          w.Text(d.macro);
        }
      });
  cache.prerequisites.ForEach(
      [&](const std::string& path, const os::FileIdentity& identity, const PathList& list) {
        w.Byte(kPrerequisites);
        w.Text(path);
        w.Identity(identity);
        w.Number(list.size());
        for (const std::string& p : list) w.Text(p);
      });
  Writer head;
  head.out() = kHeader;
  head.Number(Checksum(w.out().data(), w.out().size()));
  return head.out() + w.out();
}

bool LoadCache(const char* data, size_t size, DependencyCache* cache) {
  const size_t header = sizeof kHeader - 1;
  if (size < header + 8 || std::memcmp(data, kHeader, header) != 0) return false;
  Reader sum(data + header, 8);
  if (sum.Number() != Checksum(data + header + 8, size - header - 8)) return false;
  Reader r(data + header + 8, size - header - 8);
  while (r.ok() && !r.done()) {
    const uint8_t record = r.Byte();
    const std::string path = r.Text();
    const os::FileIdentity identity = r.Identity();
    const uint64_t count = r.Count();
    if (record == kDirectives) {
      auto list = std::make_shared<DirectiveList>();
      list->reserve(static_cast<size_t>(count));
      for (uint64_t i = 0; i < count && r.ok(); ++i) {
        Directive d;
        d.define = r.Byte() != 0;
        d.include.kind = static_cast<int32_t>(r.Number());
        d.line = static_cast<uint32_t>(r.Number());
        d.include.name = r.Text();
        d.macro = r.Text();
        list->push_back(std::move(d));
      }
      if (r.ok()) cache->directives.Store(path, identity, list, CostOf(path, *list));
    } else if (record == kPrerequisites) {
      auto list = std::make_shared<PathList>();
      list->reserve(static_cast<size_t>(count));
      for (uint64_t i = 0; i < count && r.ok(); ++i) list->push_back(r.Text());
      if (r.ok()) cache->prerequisites.Store(path, identity, list, CostOf(path, *list));
    } else {
      break;  // no record of ours
    }
  }
  // What the cache held that its host has not been handed yet stays to be
  // saved: the bytes loaded are the host's already.
  return true;
}

}  // namespace orlix
