/*
 * Packs cache entries into one flat block of bytes and answers lookups from such a block without
 * unpacking it. Items refer to each other by number, not by pointer, so a block can be kept and
 * read again at any 8-aligned address. A writer first turns strings and inputs into numbers, then
 * takes the records, compilers and files that use them, and lays everything out at the end. Every
 * way of opening a block goes through Checked, which tests the layout and the numbers that lookups
 * follow. The files' part stands last under its own sum, so its checks can wait for the first file
 * lookup.
 */
#include "depend/cache_image.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace orlix {

namespace image {

namespace {

// The text is 29 characters long, so the last 3 of the 32 bytes are zero, and they are compared as
// well. The digit in it and kVersion are tested separately: a block must match both.
const char kMagic[32] = "orlixmake dependency cache 4\n";
constexpr uint32_t kVersion = 4;
// A machine of the opposite byte order reads this as 0x04030201 and refuses the block, since no
// number in it is converted on reading.
constexpr uint32_t kByteOrder = 0x01020304;
#if defined(_WIN32)
constexpr uint32_t kSystem = 2;
#else
constexpr uint32_t kSystem = 1;
#endif
// The largest kinds a stored input and a stored directive may have.
constexpr uint8_t kLastInputKind = 2;
// SaveDirectives stores a kind without comparing it with this limit. A DirectiveKind above 12
// would therefore be written, and FilesValid would then refuse the whole files' part, so the two
// have to grow together.
constexpr uint8_t kLastDirectiveKind = 12;

// The bytes of one item of each section, in Section's order.
constexpr size_t kItemSize[kSectionCount] = {
    1,
    sizeof(StoredText),
    sizeof(uint32_t),
    1,
    sizeof(StoredText),
    sizeof(StoredInput),
    sizeof(uint32_t),
    sizeof(StoredNote),
    sizeof(StoredRecord),
    sizeof(uint32_t),
    sizeof(StoredCompiler),
    sizeof(StoredDefine),
    sizeof(StoredFile),
    sizeof(uint32_t),
    sizeof(StoredDirective),
};

// The same layout on every target the library is built for, 32-bit ones
// included: every field stands where its size says, with no padding.
static_assert(sizeof(Header) == 200, "Header");
static_assert(sizeof(StoredInput) == 48, "StoredInput");
static_assert(sizeof(StoredRecord) == 88, "StoredRecord");
static_assert(sizeof(StoredFile) == 56, "StoredFile");
static_assert(sizeof(StoredDirective) == 24, "StoredDirective");
static_assert(sizeof(StoredCompiler) == 24, "StoredCompiler");

// A sum over the block, eight bytes at a time in four lanes, so that it
// costs a small part of reading the block: bytes changed after they were
// written make the whole image count for nothing.
uint64_t Checksum(const char* data, size_t size) {
  // The size is mixed into one seed, so that two runs of zeros of different lengths do not start
  // from the same state.
  uint64_t lanes[4] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull,
                       0x27D4EB2F165667C5ull ^ size};
  const size_t words = size / 8;
  size_t i = 0;
  for (; i + 4 <= words; i += 4) {
    for (int lane = 0; lane < 4; ++lane) {
      uint64_t word;
      std::memcpy(&word, data + 8 * (i + lane), 8);
      lanes[lane] = (lanes[lane] ^ word) * 0x100000001B3ull;
      lanes[lane] ^= lanes[lane] >> 31;
    }
  }
  // Words left over after the rounds of four go into the first lane: a 200-byte header is 25
  // words, six full rounds and one word here. Bytes past the last whole word are not summed; the
  // callers pass multiples of 8.
  for (; i < words; ++i) {
    uint64_t word;
    std::memcpy(&word, data + 8 * i, 8);
    lanes[0] = ((lanes[0] ^ word) * 0x100000001B3ull) ^ (lanes[0] >> 31);
  }
  uint64_t sum = 0;
  for (uint64_t lane : lanes) sum = (sum ^ lane) * 0x9E3779B97F4A7C15ull;
  return sum;
}

// Open addressing: the slot count for items, a power of two at least twice
// as large, so that a search ends at an empty slot soon.
size_t SlotsFor(size_t items) {
  // Without items there are no slots at all, and the lookups return early on that, before they
  // would mask with 0 - 1.
  if (items == 0) return 0;
  // For 5 items the loop stops at 16, the first power of two not below 10; for 4 it stops at 8. At
  // least half the slots stay empty.
  size_t slots = 1;
  while (slots < 2 * items) slots *= 2;
  return slots;
}

// The sum of a block before its files' part: its header, as though its
// sums were 0, and the rest, so that no byte of it can change unseen.
uint64_t CoreSum(const char* data, size_t filesOffset) {
  // The sums are cleared in a copy, because the block may be the caller's own bytes. A changed
  // filesChecksum goes unnoticed here, but FilesValid compares it with the files' part.
  Header header;
  std::memcpy(&header, data, sizeof header);
  header.checksum = header.filesChecksum = 0;
  return Checksum(reinterpret_cast<const char*>(&header), sizeof header) * 31 ^
         Checksum(data + sizeof header, filesOffset - sizeof header);
}

}  // namespace

// The writer places paths by this hash and FindPath searches by it, so a changed hash would miss
// paths in images already kept unless kVersion changes too.
uint64_t HashPath(std::string_view path) {
  uint64_t hash = 14695981039346656037ull;
  // The cast gives bytes above 127 the same value whether char is signed or not.
  for (char c : path) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  // A slot mask keeps only low bits, so the upper half is folded into them.
  return hash ^ (hash >> 32);
}

}  // namespace image

using namespace image;

os::FileIdentity IdentityOf(const StoredIdentity& stored) {
  os::FileIdentity identity;
  identity.device = stored.device;
  identity.inode = stored.inode;
  identity.size = stored.size;
  identity.modified = stored.modified;
  identity.changed = stored.changed;
  return identity;
}

StoredIdentity StoredIdentityOf(const os::FileIdentity& identity) {
  // The values are matched by position, so their order must stay that of StoredIdentity's fields.
  return StoredIdentity{identity.device, identity.inode, identity.size, identity.modified,
                        identity.changed};
}

// The image has no owner for these bytes: they must stay in place and unchanged for as long as the
// image is used.
std::shared_ptr<const CacheImage> CacheImage::InPlace(const char* data, size_t size) {
  return Checked(data, size, true, nullptr);
}

// Skips both sums and leaves the files' part unchecked until FileOf needs it. The layout and the
// numbers outside that part are still tested at once.
std::shared_ptr<const CacheImage> CacheImage::InPlaceUnsummed(const char* data, size_t size) {
  return Checked(data, size, false, nullptr);
}

std::shared_ptr<const CacheImage> CacheImage::Copied(const char* data, size_t size) {
  // Only the header is looked at before the copy: bytes that are no image
  // cost nothing more.
  if (data == nullptr || size < sizeof(Header) || size % 8 != 0 ||
      std::memcmp(data, kMagic, sizeof kMagic) != 0)
    return nullptr;
  // An array of uint64_t gives the copy the 8-byte alignment Checked asks for, whatever the
  // alignment of data.
  std::unique_ptr<uint64_t[]> owned(new uint64_t[size / 8]);
  std::memcpy(owned.get(), data, size);
  // Moving the owner does not move the array, so this pointer stays good after the hand-over.
  const char* copy = reinterpret_cast<const char*>(owned.get());
  return Checked(copy, size, true, std::move(owned));
}

std::shared_ptr<const CacheImage> CacheImage::Checked(const char* data, size_t size, bool summed,
                                                      std::unique_ptr<uint64_t[]> owned) {
  // These tests come before the first look at the header: reading it in place needs both the
  // alignment and at least its full size.
  if (data == nullptr || reinterpret_cast<uintptr_t>(data) % 8 != 0 || size < sizeof(Header) ||
      size % 8 != 0)
    return nullptr;
  const Header& h = *reinterpret_cast<const Header*>(data);
  if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 || h.version != kVersion ||
      h.byteOrder != kByteOrder || h.wordSize != sizeof(void*) || h.system != kSystem ||
      h.size != size)
    return nullptr;
  if (h.filesOffset % 8 != 0 || h.filesOffset < sizeof(Header) || h.filesOffset > size)
    return nullptr;
  // Each section inside its part.
  for (uint32_t s = 0; s < kSectionCount; ++s) {
    // The product is taken in 64 bits so that a huge count cannot wrap. Three records at offset
    // 200 end at 200 + 3 * 88 = 464, which must not lie past filesOffset.
    const SectionPlace& place = h.sections[s];
    const uint64_t begin = s < kFirstFileSection ? sizeof(Header) : h.filesOffset;
    const uint64_t end = s < kFirstFileSection ? h.filesOffset : size;
    if (place.offset % 8 != 0 || place.offset < begin ||
        place.offset + static_cast<uint64_t>(place.count) * kItemSize[s] > end)
      return nullptr;
  }
  // This has to follow the test of filesOffset, since CoreSum subtracts the header's size from it
  // and reads that many bytes.
  if (summed && CoreSum(data, static_cast<size_t>(h.filesOffset)) != h.checksum) return nullptr;
  std::shared_ptr<CacheImage> checked(new CacheImage(data, summed, std::move(owned)));
  if (!checked->Valid()) return nullptr;
  // Every byte is vouched for before the image is taken: a host is told of
  // a changed image when it loads it, not by decisions that later read
  // nothing from it.
  if (summed && !checked->FilesValid()) return nullptr;
  return checked;
}

namespace {

// Whether every number of count items at items, found by field, is below
// limit.
template <typename T, typename Field>
bool Below(const T* items, size_t count, size_t limit, Field field) {
  for (size_t i = 0; i < count; ++i) {
    if (field(items[i]) >= limit) return false;
  }
  return true;
}

// Whether first and count name a run inside a section of size items.
bool Within(uint32_t first, uint32_t count, size_t size) {
  // Added in 64 bits: 0xFFFFFFFF and 2 would wrap to 1 in 32 bits and pass. An empty run may start
  // right at the end.
  return static_cast<uint64_t>(first) + count <= size;
}

// An index's slot, empty or a number below its limit, as a number below the
// limit plus one.
size_t NoneOrId(uint32_t id) { return id == kNone ? size_t{0} : id + size_t{1}; }

}  // namespace

bool CacheImage::Valid() const {
  // Each text inside its bytes and followed by its NUL.
  for (auto pair : {std::make_pair(kPathBytes, kPaths), std::make_pair(kTextBytes, kTexts)}) {
    const char* bytes = At<char>(pair.first);
    const size_t size = Count(pair.first);
    const StoredText* texts = At<StoredText>(pair.second);
    for (size_t i = 0; i < Count(pair.second); ++i) {
      // The sum must be below size, not equal to it, to leave room for the NUL: a text of length 3
      // at offset 0 needs at least 4 bytes.
      if (static_cast<uint64_t>(texts[i].offset) + texts[i].length >= size ||
          bytes[texts[i].offset + texts[i].length] != '\0')
        return false;
    }
  }
  const size_t paths = pathCount(), texts = textCount(), inputs = inputCount();
  auto power = [](size_t n) { return (n & (n - 1)) == 0; };
  // The lookups wrap with a mask of slots - 1, which reaches every slot only for a power of two.
  // Zero passes as well, and the lookups handle it first.
  if (!power(Count(kPathIndex)) || !power(Count(kRecordIndex))) return false;
  if (!Below(At<uint32_t>(kPathIndex), Count(kPathIndex), paths + 1, NoneOrId) ||
      !Below(At<uint32_t>(kRecordIndex), Count(kRecordIndex), recordCount() + 1, NoneOrId) ||
      !Below(At<uint32_t>(kInputLists), Count(kInputLists), inputs, [](uint32_t id) { return id; }))
    return false;
  for (size_t i = 0; i < inputs; ++i) {
    const StoredInput& in = input(static_cast<uint32_t>(i));
    if (in.path >= paths || in.kind > kLastInputKind) return false;
  }
  const StoredNote* note = At<StoredNote>(kNotes);
  for (size_t i = 0; i < Count(kNotes); ++i) {
    if (note[i].file >= paths || note[i].other >= texts) return false;
  }
  for (size_t i = 0; i < recordCount(); ++i) {
    // A record without inputs keeps newestInput at 0, which must pass even when the image has no
    // inputs at all, so the limit is one higher for it. Its newestInput therefore names nothing,
    // and inputCount has to be looked at first.
    const StoredRecord& r = record(static_cast<uint32_t>(i));
    if (r.directory >= paths || r.object >= paths ||
        r.newestInput >= inputs + (r.inputCount == 0) ||
        !Within(r.firstInput, r.inputCount, Count(kInputLists)) ||
        !Within(r.firstNote, r.noteCount, Count(kNotes)) || r.command >= texts)
      return false;
  }
  for (size_t i = 0; i < compilerCount(); ++i) {
    const StoredCompiler& c = compiler(static_cast<uint32_t>(i));
    if (c.key >= texts || !Within(c.firstDefine, c.defineCount, Count(kDefines))) return false;
  }
  // Testing the larger of the two numbers covers both.
  return Below(At<StoredDefine>(kDefines), Count(kDefines), texts,
               [](const StoredDefine& def) { return std::max(def.name, def.value); });
}

bool CacheImage::FilesValid() const {
  // The answer is worked out once and remembered. It is set to invalid up front, so that each
  // early return below leaves a lasting refusal, and only the last step turns it to valid.
  if (files_ != kUnchecked) return files_ == kFilesValid;
  files_ = kFilesInvalid;
  const Header& h = header();
  if (summed_ && Checksum(data_ + h.filesOffset, static_cast<size_t>(h.size - h.filesOffset)) !=
                     h.filesChecksum)
    return false;
  const size_t paths = pathCount(), texts = textCount(), files = Count(kFiles);
  // One entry for each path, no more and no fewer, lets FileOf use a path's number directly as the
  // position.
  if (Count(kFileOfPath) != paths || !Below(At<uint32_t>(kFileOfPath), paths, files + 1, NoneOrId))
    return false;
  const StoredFile* f = At<StoredFile>(kFiles);
  for (size_t i = 0; i < files; ++i) {
    if (f[i].path >= paths || f[i].guard >= texts ||
        !Within(f[i].firstDirective, f[i].directiveCount, Count(kDirectives)))
      return false;
  }
  const StoredDirective* d = At<StoredDirective>(kDirectives);
  for (size_t i = 0; i < Count(kDirectives); ++i) {
    // StoredDirectives casts the kind straight to DirectiveKind, so its range is settled here.
    if (d[i].kind > kLastDirectiveKind || d[i].name >= texts || d[i].macro >= texts ||
        d[i].text >= texts)
      return false;
  }
  files_ = kFilesValid;
  return true;
}

uint32_t CacheImage::FindPath(std::string_view wanted) const {
  const size_t slots = Count(kPathIndex);
  if (slots == 0) return kNone;
  const uint32_t* index = At<uint32_t>(kPathIndex);
  size_t at = HashPath(wanted) & (slots - 1);
  // At most every slot once: an index of a foreign block may have no empty one.
  for (size_t probes = 0; probes < slots; ++probes, at = (at + 1) & (slots - 1)) {
    // An empty slot ends the search, because IndexOf would have put the path there at the latest.
    // From the last slot the search goes on at slot 0.
    if (index[at] == kNone) return kNone;
    if (path(index[at]) == wanted) return index[at];
  }
  return kNone;
}

const StoredRecord* CacheImage::FindRecord(uint32_t directory, uint32_t object) const {
  const size_t slots = Count(kRecordIndex);
  if (slots == 0) return nullptr;
  const uint32_t* index = At<uint32_t>(kRecordIndex);
  size_t at = HashKey(directory, object) & (slots - 1);
  for (size_t probes = 0; probes < slots; ++probes, at = (at + 1) & (slots - 1)) {
    if (index[at] == kNone) return nullptr;
    const StoredRecord& r = record(index[at]);
    // Different pairs can share a slot, so the whole key is compared. If a pair was written twice,
    // the record added first is found, as it lies earlier on the same search path.
    if (r.directory == directory && r.object == object) return &r;
  }
  return nullptr;
}

// StoredDirectives passes on FindPath's result untested, so the range is checked before the table
// is read. A bad files' part makes each lookup here null, while records can still be found.
const StoredFile* CacheImage::FileOf(uint32_t path) const {
  if (path >= pathCount() || !FilesValid()) return nullptr;
  const uint32_t id = At<uint32_t>(kFileOfPath)[path];
  return id == kNone ? nullptr : &file(id);
}

// What a writer gathers before it lays the block out.
struct ImageWriter::Tables {
  struct TextTable {
    std::string bytes;
    std::vector<StoredText> items;
    std::unordered_map<std::string, uint32_t> ids;
    // Equal texts get one number and are stored once. The offset is taken before the bytes are
    // appended, and the NUL is not part of the length: "a.c" and then "b" lie at offsets 0 and 4.
    uint32_t Add(std::string_view text) {
      auto found = ids.find(std::string(text));
      if (found != ids.end()) return found->second;
      const uint32_t id = static_cast<uint32_t>(items.size());
      items.push_back(
          StoredText{static_cast<uint32_t>(bytes.size()), static_cast<uint32_t>(text.size())});
      bytes.append(text.data(), text.size());
      bytes += '\0';
      ids.emplace(std::string(text), id);
      return id;
    }
  };
  TextTable paths;
  TextTable texts;
  std::vector<StoredInput> inputs;
  std::unordered_map<std::string, uint32_t> inputIds;  // by the stored bytes
  std::vector<uint32_t> inputLists;
  std::vector<StoredNote> notes;
  std::vector<StoredRecord> records;
  std::vector<StoredFile> files;
  std::vector<StoredDirective> directives;
  std::vector<StoredCompiler> compilers;
  std::vector<StoredDefine> defines;
};

ImageWriter::ImageWriter() : tables_(new Tables) {}
ImageWriter::~ImageWriter() = default;

uint32_t ImageWriter::Path(std::string_view path) { return tables_->paths.Add(path); }
uint32_t ImageWriter::Text(std::string_view text) { return tables_->texts.Add(text); }

// Inputs count as equal when all their stored bytes are. The unused bytes are cleared first, or
// leftovers in them would give one input several numbers.
uint32_t ImageWriter::Input(const StoredInput& input) {
  StoredInput clean = input;
  std::memset(clean.unused, 0, sizeof clean.unused);
  std::string key(reinterpret_cast<const char*>(&clean), sizeof clean);
  auto found = tables_->inputIds.find(key);
  if (found != tables_->inputIds.end()) return found->second;
  const uint32_t id = static_cast<uint32_t>(tables_->inputs.size());
  tables_->inputs.push_back(clean);
  tables_->inputIds.emplace(std::move(key), id);
  return id;
}

void ImageWriter::Record(StoredRecord record, const std::vector<uint32_t>& inputs,
                         const std::vector<StoredNote>& notes) {
  // The run starts where the shared list ends now, so this must precede the insert: after records
  // with 3 and 2 inputs, the next one starts at 5. The numbers in inputs must come from this
  // writer's Input.
  record.firstInput = static_cast<uint32_t>(tables_->inputLists.size());
  record.inputCount = static_cast<uint32_t>(inputs.size());
  record.firstNote = static_cast<uint32_t>(tables_->notes.size());
  record.noteCount = static_cast<uint32_t>(notes.size());
  tables_->inputLists.insert(tables_->inputLists.end(), inputs.begin(), inputs.end());
  tables_->notes.insert(tables_->notes.end(), notes.begin(), notes.end());
  tables_->records.push_back(record);
}

void ImageWriter::File(StoredFile file, const std::vector<StoredDirective>& directives) {
  file.firstDirective = static_cast<uint32_t>(tables_->directives.size());
  file.directiveCount = static_cast<uint32_t>(directives.size());
  tables_->directives.insert(tables_->directives.end(), directives.begin(), directives.end());
  tables_->files.push_back(file);
}

void ImageWriter::Compiler(StoredCompiler compiler, const std::vector<StoredDefine>& defines) {
  compiler.firstDefine = static_cast<uint32_t>(tables_->defines.size());
  compiler.defineCount = static_cast<uint32_t>(defines.size());
  compiler.unused = 0;
  tables_->defines.insert(tables_->defines.end(), defines.begin(), defines.end());
  tables_->compilers.push_back(compiler);
}

namespace {

// An open-addressing index of count items by hash(item).
template <typename Hash>
std::vector<uint32_t> IndexOf(size_t count, Hash hash) {
  std::vector<uint32_t> slots(SlotsFor(count), kNone);
  for (size_t i = 0; i < count; ++i) {
    // Steps through the slots just as FindPath and FindRecord do. The loop ends because SlotsFor
    // leaves empty slots, and with no items the mask is never formed.
    size_t at = hash(i) & (slots.size() - 1);
    while (slots[at] != kNone) at = (at + 1) & (slots.size() - 1);
    slots[at] = static_cast<uint32_t>(i);
  }
  return slots;
}

}  // namespace

std::string ImageWriter::Finish() {
  Tables& t = *tables_;
  const std::vector<uint32_t> pathIndex = IndexOf(t.paths.items.size(), [&](size_t i) {
    const StoredText& p = t.paths.items[i];
    return HashPath(std::string_view(t.paths.bytes.data() + p.offset, p.length));
  });
  const std::vector<uint32_t> recordIndex = IndexOf(t.records.size(), [&](size_t i) {
    return HashKey(t.records[i].directory, t.records[i].object);
  });
  // When a path was added more than once, the last file wins, unlike records, where the first is
  // found.
  std::vector<uint32_t> fileOfPath(t.paths.items.size(), kNone);
  for (size_t i = 0; i < t.files.size(); ++i)
    fileOfPath[t.files[i].path] = static_cast<uint32_t>(i);

  // The order must match kItemSize and Section, as the loop below pairs them by position alone.
  const std::pair<const void*, size_t> sections[kSectionCount] = {
      {t.paths.bytes.data(), t.paths.bytes.size()},
      {t.paths.items.data(), t.paths.items.size()},
      {pathIndex.data(), pathIndex.size()},
      {t.texts.bytes.data(), t.texts.bytes.size()},
      {t.texts.items.data(), t.texts.items.size()},
      {t.inputs.data(), t.inputs.size()},
      {t.inputLists.data(), t.inputLists.size()},
      {t.notes.data(), t.notes.size()},
      {t.records.data(), t.records.size()},
      {recordIndex.data(), recordIndex.size()},
      {t.compilers.data(), t.compilers.size()},
      {t.defines.data(), t.defines.size()},
      {t.files.data(), t.files.size()},
      {fileOfPath.data(), fileOfPath.size()},
      {t.directives.data(), t.directives.size()},
  };
  Header header = {};
  std::memcpy(header.magic, kMagic, sizeof kMagic);
  header.version = kVersion;
  header.byteOrder = kByteOrder;
  header.wordSize = sizeof(void*);
  header.system = kSystem;
  std::string out(sizeof header, '\0');
  for (uint32_t s = 0; s < kSectionCount; ++s) {
    // The section before has been padded already, so filesOffset is a multiple of 8, as Checked
    // demands.
    if (s == kFirstFileSection) header.filesOffset = out.size();
    header.sections[s] =
        SectionPlace{static_cast<uint32_t>(out.size()), static_cast<uint32_t>(sections[s].second)};
    out.append(static_cast<const char*>(sections[s].first), sections[s].second * kItemSize[s]);
    // Pads to the next multiple of 8: 205 bytes become 208. The count in the header leaves the
    // padding out.
    out.resize((out.size() + 7) / 8 * 8, '\0');
  }
  // Offsets are 32-bit: a larger cache is none at all, and is not kept.
  if (out.size() > UINT32_MAX) return std::string();
  header.size = out.size();
  header.filesChecksum = Checksum(out.data() + header.filesOffset, out.size() - header.filesOffset);
  // CoreSum reads the header from out, so it must be complete there first; the second copy then
  // adds the sum itself.
  std::memcpy(&out[0], &header, sizeof header);
  header.checksum = CoreSum(out.data(), header.filesOffset);
  std::memcpy(&out[0], &header, sizeof header);
  return out;
}

}  // namespace orlix
