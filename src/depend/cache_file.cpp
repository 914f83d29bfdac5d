#include "depend/cache_file.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace orlix {

namespace {

const char kHeader[] = "orlixmake dependency cache 2\n";
enum Record : uint8_t { kDirectives = 1, kPrerequisites = 2, kPredefined = 3, kBuilt = 4 };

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
  void Fail() { ok_ = false; }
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

// Each compiler's macros, under the key they were asked for by: the path
// stands where a file's would, the identity is none.
void SavePredefined(const DependencyCache& cache, Writer* w) {
  for (const auto& entry : cache.predefined) {
    if (entry.second == nullptr) continue;  // a failure is asked again in a later run
    w->Byte(kPredefined);
    w->Text(entry.first);
    w->Identity(os::FileIdentity());
    w->Number(entry.second->defines.size());
    for (const auto& define : entry.second->defines) {
      w->Text(define.first);
      w->Text(define.second);
    }
    w->Number(entry.second->fingerprint);
  }
}

void LoadPredefined(const std::string& key, uint64_t count, Reader* r, DependencyCache* cache) {
  auto macros = std::make_shared<PredefinedMacros>();
  for (uint64_t i = 0; i < count && r->ok(); ++i) {
    std::string name = r->Text();
    macros->defines.emplace_back(std::move(name), r->Text());
  }
  macros->fingerprint = r->Number();
  if (r->ok()) cache->predefined[key] = macros;
}

// Every record in one: the paths and inputs its records use, then the
// records by their ids.
void SaveRecords(const BuildRecords& records, Writer* w) {
  if (records.size() == 0) return;
  std::vector<uint32_t> inputIds(records.inputCount(), UINT32_MAX);
  std::vector<uint32_t> pathIds;
  std::vector<uint32_t> paths;   // the old ids of the paths written, in order
  std::vector<uint32_t> inputs;  // the old ids of the inputs written, in order
  auto pathId = [&](uint32_t path) {
    if (path >= pathIds.size()) pathIds.resize(path + 1, UINT32_MAX);
    if (pathIds[path] == UINT32_MAX) {
      pathIds[path] = static_cast<uint32_t>(paths.size());
      paths.push_back(path);
    }
    return pathIds[path];
  };
  records.ForEach([&](const std::string&, const BuildRecords::Record& record) {
    for (uint32_t id : record.inputs) {
      if (inputIds[id] != UINT32_MAX) continue;
      inputIds[id] = static_cast<uint32_t>(inputs.size());
      inputs.push_back(id);
      pathId(records.input(id).path);
    }
    for (const auto& note : record.notes) pathId(note.file);
  });
  w->Byte(kBuilt);
  w->Text(std::string());
  w->Identity(os::FileIdentity());
  w->Number(records.size());
  w->Number(paths.size());
  for (uint32_t path : paths) w->Text(records.path(path));
  w->Number(inputs.size());
  for (uint32_t id : inputs) {
    const RecordedInput& input = records.input(id);
    w->Number(pathIds[input.path]);
    w->Byte(input.kind);
    w->Identity(input.identity);
  }
  records.ForEach([&](const std::string& key, const BuildRecords::Record& record) {
    w->Text(key);
    w->Number(record.context);
    w->Number(static_cast<uint64_t>(record.newest));
    // The newest input by its place in the record's list.
    size_t newest = 0;
    while (newest < record.inputs.size() && record.inputs[newest] != record.newestInput) ++newest;
    w->Number(newest < record.inputs.size() ? newest : 0);
    w->Number(record.inputs.size());
    for (uint32_t id : record.inputs) w->Number(inputIds[id]);
    w->Number(record.notes.size());
    for (const auto& note : record.notes) {
      w->Number(static_cast<uint64_t>(note.kind));
      w->Number(pathIds[note.file]);
      w->Text(note.other);
      w->Number(static_cast<uint64_t>(note.number));
    }
  });
}

void LoadRecords(uint64_t count, Reader* r, BuildRecords* records) {
  std::vector<uint32_t> paths;
  for (uint64_t n = r->Count(), i = 0; i < n && r->ok(); ++i)
    paths.push_back(records->PathId(r->Text()));
  auto path = [&](uint64_t id) {
    if (id >= paths.size()) r->Fail();
    return r->ok() ? paths[id] : 0;
  };
  std::vector<uint32_t> inputs;
  for (uint64_t n = r->Count(), i = 0; i < n && r->ok(); ++i) {
    RecordedInput input;
    input.path = path(r->Number());
    const uint8_t kind = r->Byte();
    if (kind > RecordedInput::kPresent) r->Fail();
    input.kind = static_cast<RecordedInput::Kind>(kind);
    input.identity = r->Identity();
    if (r->ok()) inputs.push_back(records->InputId(input));
  }
  auto input = [&](uint64_t id) {
    if (id >= inputs.size()) r->Fail();
    return r->ok() ? inputs[id] : 0;
  };
  for (uint64_t i = 0; i < count && r->ok(); ++i) {
    const std::string key = r->Text();
    BuildRecords::Record record;
    record.context = r->Number();
    record.newest = static_cast<os::FileTime>(r->Number());
    const uint64_t newest = r->Number();
    const uint64_t n = r->Count();
    record.inputs.reserve(static_cast<size_t>(n));
    for (uint64_t k = 0; k < n && r->ok(); ++k) record.inputs.push_back(input(r->Number()));
    if (newest >= record.inputs.size() && !record.inputs.empty()) r->Fail();
    record.newestInput = record.inputs.empty() || !r->ok() ? 0 : record.inputs[newest];
    for (uint64_t n = r->Count(), k = 0; k < n && r->ok(); ++k) {
      BuildRecords::Record::Note note;
      note.kind = static_cast<int32_t>(r->Number());
      note.file = path(r->Number());
      note.other = r->Text();
      note.number = static_cast<int32_t>(r->Number());
      record.notes.push_back(std::move(note));
    }
    if (r->ok()) records->Keep(key, std::move(record));
  }
}

}  // namespace

std::string SaveCache(const DependencyCache& cache) {
  Writer w;
  cache.directives.ForEach(
      [&](const std::string& path, const os::FileIdentity& identity, const DirectiveList& list) {
        w.Byte(kDirectives);
        w.Text(path);
        w.Identity(identity);
        w.Number(list.directives.size());
        for (const Directive& d : list.directives) {
          w.Byte(static_cast<uint8_t>(d.kind));
          w.Number(static_cast<uint64_t>(d.include.kind));
          w.Number(d.line);
          w.Text(d.include.name);
          w.Text(d.macro);
          w.Text(d.text);
        }
        w.Text(list.guard);
      });
  cache.prerequisites.ForEach(
      [&](const std::string& path, const os::FileIdentity& identity, const PathList& list) {
        w.Byte(kPrerequisites);
        w.Text(path);
        w.Identity(identity);
        w.Number(list.size());
        for (const std::string& p : list) w.Text(p);
      });
  SavePredefined(cache, &w);
  SaveRecords(cache.records, &w);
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
      list->directives.reserve(static_cast<size_t>(count));
      for (uint64_t i = 0; i < count && r.ok(); ++i) {
        Directive d;
        const uint8_t kind = r.Byte();
        if (kind > static_cast<uint8_t>(DirectiveKind::kPragmaOnce)) r.Fail();
        d.kind = static_cast<DirectiveKind>(kind);
        d.include.kind = static_cast<int32_t>(r.Number());
        d.line = static_cast<uint32_t>(r.Number());
        d.include.name = r.Text();
        d.macro = r.Text();
        d.text = r.Text();
        list->directives.push_back(std::move(d));
      }
      list->guard = r.Text();
      if (r.ok()) cache->directives.Store(path, identity, list, CostOf(path, *list));
    } else if (record == kPrerequisites) {
      auto list = std::make_shared<PathList>();
      list->reserve(static_cast<size_t>(count));
      for (uint64_t i = 0; i < count && r.ok(); ++i) list->push_back(r.Text());
      if (r.ok()) cache->prerequisites.Store(path, identity, list, CostOf(path, *list));
    } else if (record == kPredefined) {
      LoadPredefined(path, count, &r, cache);
    } else if (record == kBuilt) {
      LoadRecords(count, &r, &cache->records);
    } else {
      break;  // no record of ours
    }
  }
  // What the cache held that its host has not been handed yet stays to be
  // saved: the bytes loaded are the host's already.
  return true;
}

}  // namespace orlix
