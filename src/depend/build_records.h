// What each object was built from: when a compile succeeds, the identity of
// every file its scan reached and its dependency file lists, and of every
// place where a header was looked for and not found, kept for that object.
// An object whose inputs all keep their identities was built from what is
// there now, whatever the times say; one whose input has another identity
// (an older copy put back, a file renamed onto it) or now shadows or no
// longer shadows another is not. A record vouches only for the object it
// was made for: one built again since (by a run whose records were lost,
// or whose older records were loaded over its own) is not the one the
// record describes.
//
// Paths and inputs are numbered once for every record, so that a record is
// a flat list of numbers and a decision over it compares numbers, never
// paths. The records may start from a cache image, read where it lies:
// its paths, inputs and records come first, and what is kept since comes
// after them.
#ifndef ORLIXMAKE_DEPEND_BUILD_RECORDS_H_
#define ORLIXMAKE_DEPEND_BUILD_RECORDS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "depend/cache_image.h"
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

// What a record keeps of its object's identity: all of it but the change
// time, which a hard link to the object changes (ccache links its objects
// to the one it keeps), and a chmod.
os::FileIdentity ObjectIdentity(const os::FileIdentity& identity);

// The records of every object, by the object's path and the directory
// that the paths are relative to.
class BuildRecords {
 public:
  static constexpr uint32_t kNone = image::kNone;

  // What the scan had to say (files not found, includes through macros):
  // said again when the record answers in its place.
  struct Note {
    int32_t kind;
    uint32_t file;  // a path
    std::string other;
    int32_t number;
  };
  struct Record {
    uint64_t context = 0;  // of the compile: its search, its macros, its source
    bool dropped = false;  // stands for no record, in place of an earlier one
    std::vector<uint32_t> inputs;
    // The latest modification time of its kFile inputs, and which one.
    os::FileTime newest = 0;
    uint32_t newestInput = 0;
    std::vector<Note> notes;
    // The object's identity when the record was made, without the change
    // time, as an input's (see ObjectIdentity).
    os::FileIdentity object;
    // The options by which the command that built it defined its macros,
    // as MacroOptionsOf gives them: its conditionals are decided by them.
    // "" when the object was found current rather than built, and so for
    // a command that is not known.
    std::string command;
  };

  // A record where it is kept, in the image or among those kept since.
  class View {
   public:
    uint64_t context() const { return stored_ ? stored_->context : kept_->context; }
    os::FileTime newest() const { return stored_ ? stored_->newest : kept_->newest; }
    uint32_t newestInput() const { return stored_ ? stored_->newestInput : kept_->newestInput; }
    const uint32_t* inputs() const;
    size_t inputCount() const { return stored_ ? stored_->inputCount : kept_->inputs.size(); }
    size_t noteCount() const { return stored_ ? stored_->noteCount : kept_->notes.size(); }
    Note note(size_t i) const;
    os::FileIdentity object() const;
    std::string_view command() const;

   private:
    friend class BuildRecords;
    const CacheImage* image_ = nullptr;
    const image::StoredRecord* stored_ = nullptr;  // or
    const Record* kept_ = nullptr;
  };

  BuildRecords() = default;
  // Records that start as image holds them.
  explicit BuildRecords(std::shared_ptr<const CacheImage> image);

  // The record of object for directory; false when there is none.
  bool Find(const std::string& directory, const std::string& object, View* view) const;
  // Keeps record for object and directory in place of what was kept.
  void Keep(const std::string& directory, const std::string& object, Record record);
  // The same, and drops the records of the same file named from another
  // directory (a workspace's build names a project's objects from one
  // directory, a compile of one File from the project's own): a record
  // left behind would tell of inputs as they were before this compile.
  void KeepAlone(const std::string& directory, const std::string& object, Record record);
  // Sets the object identity of the record of object and directory that
  // Keep kept (not one still read from the image); false, changing
  // nothing, when there is none.
  bool SetObject(const std::string& directory, const std::string& object,
                 const os::FileIdentity& identity);

  // The number of path, made when it is new.
  uint32_t PathId(std::string_view path);
  // The number of path, or kNone when it has none.
  uint32_t FindPath(std::string_view path) const;
  std::string_view path(uint32_t id) const;
  size_t pathCount() const { return imagePaths_ + paths_.size(); }

  uint32_t InputId(const RecordedInput& input);
  RecordedInput input(uint32_t id) const;
  // The path of input id.
  uint32_t inputPath(uint32_t id) const {
    return id < imageInputs_ ? image_->input(id).path : inputs_[id - imageInputs_].path;
  }
  size_t inputCount() const { return imageInputs_ + inputs_.size(); }

  // How many objects have a record.
  size_t size() const;
  // Calls visit(directory, object, view) for each record, the directory
  // and object as path numbers.
  template <typename Visit>
  void ForEach(Visit visit) const {
    for (size_t i = 0; image_ != nullptr && i < image_->recordCount(); ++i) {
      const image::StoredRecord& r = image_->record(static_cast<uint32_t>(i));
      if (kept_.count(KeyOf(r.directory, r.object)) != 0) continue;  // kept anew since
      visit(r.directory, r.object, ViewOf(&r));
    }
    for (const auto& entry : kept_) {
      if (entry.second.dropped) continue;
      visit(static_cast<uint32_t>(entry.first >> 32), static_cast<uint32_t>(entry.first),
            ViewOf(&entry.second));
    }
  }

  // Keeps every record of from here too, in place of what was kept for the
  // same object (replace) or only where nothing was: so that records can
  // outlive the image they were read from.
  void TakeFrom(const BuildRecords& from, bool replace);

  // Drops the inputs kept since the image that no record holds any more
  // (each edit of a file adds one, and its old one stays), once they have
  // grown to twice what the last drop left: the rest are numbered anew, in
  // their order. Every input number taken before is void: only while no
  // snapshot of the records is under way. Without the memory for it, it
  // throws and changes nothing.
  void DropUnusedInputs();

 private:
  static uint64_t KeyOf(uint32_t directory, uint32_t object) {
    return (static_cast<uint64_t>(directory) << 32) | object;
  }
  View ViewOf(const image::StoredRecord* stored) const;
  View ViewOf(const Record* kept) const;
  // The one name of the file that object names from directory (path
  // numbers): the two joined, normalized.
  std::string FileOf(uint32_t directory, uint32_t object) const;
  // Keeps record by key, the key's object the file named file ("": not
  // yet known).
  void KeepByKey(uint64_t key, Record record, const std::string& file);

  struct InputHash {
    size_t operator()(const RecordedInput& i) const {
      return static_cast<size_t>((i.path * 1000003ull) ^ (i.identity.inode * 31) ^
                                 static_cast<uint64_t>(i.identity.modified) ^ i.kind);
    }
  };
  std::shared_ptr<const CacheImage> image_;
  uint32_t imagePaths_ = 0;
  uint32_t imageInputs_ = 0;
  // What was added since, numbered after the image's.
  std::vector<std::string> paths_;
  std::unordered_map<std::string, uint32_t> pathIds_;
  std::vector<RecordedInput> inputs_;
  std::unordered_map<RecordedInput, uint32_t, InputHash> inputIds_;
  std::unordered_map<uint64_t, Record> kept_;  // by KeyOf
  // How many inputs kept since the image make DropUnusedInputs look for
  // the unused.
  size_t dropAt_ = kFewestToDrop;
  static constexpr size_t kFewestToDrop = 1024;
  size_t shadowed_ = 0;                        // records of the image that kept_ replaces
  size_t dropped_ = 0;                         // records of kept_ that stand for none
  // The keys of every record by the file its object names, made at the
  // first KeepAlone: most runs keep no record.
  std::unordered_map<std::string, std::vector<uint64_t>> byFile_;
  bool filed_ = false;
};

}  // namespace orlix

#endif  // ORLIXMAKE_DEPEND_BUILD_RECORDS_H_
