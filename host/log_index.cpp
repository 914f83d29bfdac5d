/*
 * Lays a log's entries out as one block of bytes and looks outputs up in it without unpacking
 * them. FormatLogIndex writes a fixed head, fixed-size entries, a hash table of 4-byte buckets,
 * then the key and the texts that the entries point to by offset. Open checks counts and offsets
 * once and copies the head into members; Find and InputsOf then go through EntryOf, which relies
 * on those checks. Writing and reading share the same offsets and hash, so a change to either must
 * be made on both sides.
 */
#include "host/log_index.h"

#include "host/hash64.h"
#include "host/laid_out_bytes.h"

namespace orlix {

namespace {

// The head: the log's identity, lines and bytes; the entries' count and
// the buckets'; where the key, the entries, the buckets and the texts are.
enum Head : uint64_t {
  kDevice = 0,
  kInode = 8,
  kSize = 16,
  kModified = 24,
  kChanged = 32,
  kLines = 40,
  kBytes = 48,
  // The two counts take 4 bytes each and fill one 8-byte step together, which keeps the fields
  // after them on 8-byte boundaries.
  kCount = 56,
  kBuckets = 60,
  kKeyAt = 64,
  kKeyLength = 72,
  kEntriesAt = 80,
  kTableAt = 88,
  kHeadSize = 96,
};

// An entry: the hash of its output's path, its command's, its identity,
// and where its path and its inputs (each followed by a NUL) are.
enum EntryField : uint64_t {
  kPathHash = 0,
  kCommandHash = 8,
  kOutputSize = 16,
  kOutputModified = 24,
  kPathAt = 32,
  kPathLength = 36,
  kInputsAt = 40,
  kInputsLength = 44,
  kEntrySize = 48,
};

// The smallest power of two that is at least twice count: 3 entries get 8 buckets, none get 1. At
// least half stay empty, which keeps probes short, and a mask can stand in for a division.
uint32_t BucketsFor(size_t count) {
  uint32_t buckets = 1;
  while (buckets < 2 * count) buckets *= 2;
  return buckets;
}

// The last input gets its NUL too, so an empty input still counts as one, while no inputs give an
// empty text.
std::string JoinedInputs(const std::vector<std::string>& inputs) {
  std::string joined;
  for (const std::string& input : inputs) joined.append(input).push_back('\0');
  return joined;
}

}  // namespace

uint64_t HashCommand(std::string_view command) { return Hash64(command); }

std::string FormatLogIndex(const std::string& key, const LogFileState& state,
                           const std::map<std::string, LogEntry>& entries) {
  const uint32_t count = static_cast<uint32_t>(entries.size());
  const uint32_t buckets = BucketsFor(count);
  // With 3 entries the table begins at 96 + 3 * 48 = 240, and its 8 buckets end at 272, where the
  // key begins.
  const uint64_t table = kHeadSize + uint64_t{count} * kEntrySize;
  // The zero fill marks every bucket as empty before the first entry is placed.
  std::string bytes(table + uint64_t{buckets} * 4, '\0');
  const uint64_t key_at = bytes.size();
  bytes += key;
  const auto texts = [&bytes](const std::string& text) {
    const uint64_t at = bytes.size();
    bytes += text;
    return static_cast<uint32_t>(at);
  };
  uint32_t e = 0;
  for (const auto& [output, entry] : entries) {
    const uint64_t at = kHeadSize + uint64_t{e} * kEntrySize;
    const uint64_t pathHash = Hash64(output);
    PutAt(&bytes, at + kPathHash, pathHash);
    PutAt(&bytes, at + kCommandHash, HashCommand(entry.command));
    PutAt(&bytes, at + kOutputSize, entry.identity.size);
    PutAt(&bytes, at + kOutputModified, entry.identity.modified);
    PutAt(&bytes, at + kPathAt, texts(output));
    PutAt(&bytes, at + kPathLength, static_cast<uint32_t>(output.size()));
    const std::string inputs = JoinedInputs(entry.inputs);
    PutAt(&bytes, at + kInputsAt, texts(inputs));
    PutAt(&bytes, at + kInputsLength, static_cast<uint32_t>(inputs.size()));
    // A taken bucket sends the entry on to the next one, wrapping at the end; EntryOf must walk
    // the same way to find it.
    uint64_t b = pathHash & (buckets - 1);
    while (ReadAt<uint32_t>(bytes, table + b * 4) != 0) b = (b + 1) & (buckets - 1);
    // Buckets hold the entry's number plus one, as 0 means empty; the increment also moves on to
    // the next entry.
    PutAt(&bytes, table + b * 4, ++e);
  }
  const os::FileIdentity& id = state.identity;
  PutAt(&bytes, kDevice, id.device);
  PutAt(&bytes, kInode, id.inode);
  PutAt(&bytes, kSize, id.size);
  PutAt(&bytes, kModified, id.modified);
  PutAt(&bytes, kChanged, id.changed);
  PutAt(&bytes, kLines, state.lines);
  PutAt(&bytes, kBytes, state.bytes);
  PutAt(&bytes, kCount, count);
  PutAt(&bytes, kBuckets, buckets);
  PutAt(&bytes, kKeyAt, key_at);
  PutAt(&bytes, kKeyLength, uint64_t{key.size()});
  PutAt(&bytes, kEntriesAt, uint64_t{kHeadSize});
  PutAt(&bytes, kTableAt, table);
  // Rounds up to a multiple of 8: 273 bytes become 280, and 272 stay as they are.
  bytes.resize((bytes.size() + 7) / 8 * 8, '\0');
  return bytes;
}

// The members are reset first and filled only after the last check, so a table that is refused
// leaves an index in which nothing is found.
bool LogIndex::Open(std::string_view bytes) {
  *this = LogIndex();
  const uint64_t size = bytes.size();
  if (size < kHeadSize) return false;
  const uint32_t count = ReadAt<uint32_t>(bytes, kCount);
  const uint32_t buckets = ReadAt<uint32_t>(bytes, kBuckets);
  const uint64_t keyAt = ReadAt<uint64_t>(bytes, kKeyAt);
  const uint64_t keyLength = ReadAt<uint64_t>(bytes, kKeyLength);
  const uint64_t entries = ReadAt<uint64_t>(bytes, kEntriesAt);
  const uint64_t table = ReadAt<uint64_t>(bytes, kTableAt);
  // Every bucket is looked at only within the table, and a look-up ends
  // at an empty one: there must be more buckets than entries.
  if (buckets == 0 || (buckets & (buckets - 1)) != 0 || count >= buckets ||
      !Within(entries, uint64_t{count} * kEntrySize, size) ||
      !Within(table, uint64_t{buckets} * 4, size) || !Within(keyAt, keyLength, size))
    return false;
  // A bucket may equal count, since numbers begin at 1; a larger one would lead EntryOf past the
  // entries.
  for (uint32_t b = 0; b < buckets; ++b) {
    if (ReadAt<uint32_t>(bytes, table + uint64_t{b} * 4) > count) return false;
  }
  for (uint32_t e = 0; e < count; ++e) {
    const uint64_t at = entries + uint64_t{e} * kEntrySize;
    if (!Within(ReadAt<uint32_t>(bytes, at + kPathAt), ReadAt<uint32_t>(bytes, at + kPathLength),
                size) ||
        !Within(ReadAt<uint32_t>(bytes, at + kInputsAt),
                ReadAt<uint32_t>(bytes, at + kInputsLength), size))
      return false;
  }
  bytes_ = bytes;
  key_ = bytes.substr(keyAt, keyLength);
  state_.identity = {ReadAt<uint64_t>(bytes, kDevice), ReadAt<uint64_t>(bytes, kInode),
                     ReadAt<uint64_t>(bytes, kSize), ReadAt<int64_t>(bytes, kModified),
                     ReadAt<int64_t>(bytes, kChanged)};
  state_.lines = ReadAt<uint64_t>(bytes, kLines);
  state_.bytes = ReadAt<uint64_t>(bytes, kBytes);
  count_ = count;
  buckets_ = buckets;
  entries_ = entries;
  table_ = table;
  return true;
}

uint32_t LogIndex::EntryOf(std::string_view output) const {
  // Without an opened table there are no buckets, and the mask below would be all ones.
  if (buckets_ == 0) return count_;
  const uint64_t hash = Hash64(output);
  // Counting the probes ends the search even where every bucket is filled, since Open compares
  // only the counts.
  for (uint64_t b = hash & (buckets_ - 1), probes = 0; probes < buckets_;
       b = (b + 1) & (buckets_ - 1), ++probes) {
    const uint32_t number = ReadAt<uint32_t>(bytes_, table_ + b * 4);
    if (number == 0) return count_;
    const uint64_t at = entries_ + uint64_t{number - 1} * kEntrySize;
    // The hash rules out most entries cheaply; the path itself decides, byte for byte, as two
    // paths may share a hash.
    if (ReadAt<uint64_t>(bytes_, at + kPathHash) == hash &&
        bytes_.substr(ReadAt<uint32_t>(bytes_, at + kPathAt),
                      ReadAt<uint32_t>(bytes_, at + kPathLength)) == output)
      return number - 1;
  }
  return count_;
}

// Leaves *commandHash and *identity untouched when output has no entry.
bool LogIndex::Find(std::string_view output, uint64_t* commandHash,
                    OutputIdentity* identity) const {
  const uint32_t e = EntryOf(output);
  if (e == count_) return false;
  const uint64_t at = entries_ + uint64_t{e} * kEntrySize;
  *commandHash = ReadAt<uint64_t>(bytes_, at + kCommandHash);
  identity->size = ReadAt<uint64_t>(bytes_, at + kOutputSize);
  identity->modified = ReadAt<int64_t>(bytes_, at + kOutputModified);
  return true;
}

std::vector<std::string> LogIndex::InputsOf(std::string_view output) const {
  std::vector<std::string> inputs;
  const uint32_t e = EntryOf(output);
  if (e == count_) return inputs;
  const uint64_t at = entries_ + uint64_t{e} * kEntrySize;
  std::string_view joined = bytes_.substr(ReadAt<uint32_t>(bytes_, at + kInputsAt),
                                          ReadAt<uint32_t>(bytes_, at + kInputsLength));
  // Each turn takes the text before a NUL and drops both: "a.o", NUL, "b.o", NUL gives two inputs.
  for (size_t end; (end = joined.find('\0')) != std::string_view::npos;
       joined.remove_prefix(end + 1))
    inputs.emplace_back(joined.substr(0, end));
  return inputs;
}

}  // namespace orlix
