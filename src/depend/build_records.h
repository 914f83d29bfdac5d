// What each object was built from: when a compile succeeds, the identity of
// every file its scan reached, and of every place where a header was looked
// for and not found, kept for that object. An object whose inputs all keep
// their identities was built from what is there now, whatever the times
// say; one whose input has another identity (an older copy put back, a
// file renamed onto it) or now shadows or no longer shadows another is not.
#ifndef ORLIXMAKE_DEPEND_BUILD_RECORDS_H_
#define ORLIXMAKE_DEPEND_BUILD_RECORDS_H_

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/os.h"

namespace orlix {

// One input as a compile found it.
struct RecordedInput {
  enum Kind : uint8_t {
    kFile,     // read: it must keep this identity
    kAbsent,   // looked for and not there: nothing an include reads may be there
    kPresent,  // asked for by __has_include and there: it must stay
  };
  uint32_t path = 0;  // in the records' table of paths
  Kind kind = kFile;
  // For kFile: device, file number, size and modification time (the change
  // time is left out: a chmod changes no input).
  os::FileIdentity identity;

  bool operator==(const RecordedInput& other) const {
    return path == other.path && kind == other.kind && identity == other.identity;
  }
};

// An identity that no file has: what is kept for an input that changed
// while its compile ran, so that the object is built again.
os::FileIdentity UntrustedIdentity();

// The records of every object, by a key of the caller's (its object's
// path, with the directory that the paths are relative to).
class BuildRecords {
 public:
  struct Record {
    uint64_t context = 0;  // of the compile: its search, its macros, its source
    std::vector<uint32_t> inputs;
    // The latest modification time of its kFile inputs, and which one.
    os::FileTime newest = 0;
    uint32_t newestInput = 0;
    // What the scan had to say (files not found, includes through macros):
    // said again when the record answers in its place.
    struct Note {
      int32_t kind;
      uint32_t file;
      std::string other;
      int32_t number;
    };
    std::vector<Note> notes;
  };

  const Record* Find(const std::string& key) const;
  // Keeps record for key in place of what was kept.
  void Keep(const std::string& key, Record record);

  uint32_t PathId(const std::string& path);
  uint32_t InputId(const RecordedInput& input);
  const std::string& path(uint32_t id) const { return paths_[id]; }
  const RecordedInput& input(uint32_t id) const { return inputs_[id]; }
  size_t inputCount() const { return inputs_.size(); }
  size_t size() const { return records_.size(); }

  // Calls visit(key, record) for each record.
  template <typename Visit>
  void ForEach(Visit visit) const {
    for (const auto& entry : records_) visit(entry.first, entry.second);
  }

 private:
  struct InputHash {
    size_t operator()(const RecordedInput& i) const {
      return static_cast<size_t>((i.path * 1000003ull) ^ (i.identity.inode * 31) ^
                                 static_cast<uint64_t>(i.identity.modified) ^ i.kind);
    }
  };
  std::vector<std::string> paths_;
  std::unordered_map<std::string, uint32_t> pathIds_;
  std::vector<RecordedInput> inputs_;
  std::unordered_map<RecordedInput, uint32_t, InputHash> inputIds_;
  std::unordered_map<std::string, Record> records_;
};

}  // namespace orlix

#endif  // ORLIXMAKE_DEPEND_BUILD_RECORDS_H_
