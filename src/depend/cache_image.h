// The dependency cache laid out to be used where it lies: one block of
// bytes holding a table of paths, the inputs that objects were built from,
// each object's inputs as a flat list of numbers, the directives of each
// file read, and the compilers' predefined macros. A fresh process that
// maps the block decides a no-op without turning any of it into objects of
// its own.
//
// The block is position-independent (every reference is a number or an
// offset from its start) and wants 8-byte alignment; its numbers are in the
// writer's byte order, and a block of another byte order, word size or
// system is refused, as is one whose sum does not match.
#ifndef ORLIXMAKE_DEPEND_CACHE_IMAGE_H_
#define ORLIXMAKE_DEPEND_CACHE_IMAGE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os.h"

namespace orlix {

namespace image {

constexpr uint32_t kNone = UINT32_MAX;

// What the block holds, each as an array at an offset of its own.
enum Section : uint32_t {
  kPathBytes,    // the paths' text, each followed by a NUL
  kPaths,        // StoredText by path number
  kPathIndex,    // path numbers by hash, open addressing; kNone is empty
  kTextBytes,    // other text: macro names, definitions, what notes say
  kTexts,        // StoredText by text number
  kInputs,       // StoredInput by input number
  kInputLists,   // uint32_t input numbers, each record's in one run
  kNotes,        // StoredNote
  kRecords,      // StoredRecord
  kRecordIndex,  // record numbers by the hash of their key, open addressing
  kCompilers,    // StoredCompiler: the macros a compiler predefines
  kDefines,      // StoredDefine
  // The files' part, which only a decision that reads a changed file needs:
  // it comes last, with a sum of its own.
  kFiles,       // StoredFile: a file's directives, by the identity read
  kFileOfPath,  // uint32_t by path number: its StoredFile, or kNone
  kDirectives,  // StoredDirective
  kSectionCount,
};
constexpr Section kFirstFileSection = kFiles;

struct SectionPlace {
  uint32_t offset;  // from the block's start, 8-aligned
  uint32_t count;   // of the section's items
};

struct Header {
  // Text, so that whoever finds the block in a file of its own can tell
  // what it is: the same words as every earlier cache of the library's.
  char magic[32];
  uint32_t version;
  uint32_t byteOrder;      // kByteOrder, as the writer stores it
  uint32_t wordSize;       // the writer's pointer size
  uint32_t system;         // kSystem of the writer: identities differ by system
  uint64_t size;           // of the whole block
  uint64_t filesOffset;    // where the files' part begins, 8-aligned
  uint64_t checksum;       // of the block before filesOffset, the sums taken as 0
  uint64_t filesChecksum;  // of the files' part
  SectionPlace sections[kSectionCount];
};

struct StoredText {
  uint32_t offset;  // in its bytes section
  uint32_t length;  // without the NUL that follows
};

struct StoredIdentity {
  uint64_t device;
  uint64_t inode;
  uint64_t size;
  int64_t modified;
  int64_t changed;
};

struct StoredInput {
  uint32_t path;
  uint8_t kind;  // RecordedInput::Kind
  uint8_t unused[3];
  StoredIdentity identity;
};

struct StoredNote {
  int32_t kind;  // DependencyMessage::Kind
  uint32_t file;
  uint32_t other;  // a text
  int32_t number;
};

struct StoredRecord {
  uint32_t directory;  // a path: the key is the directory and the object
  uint32_t object;
  uint64_t context;
  int64_t newest;
  uint32_t newestInput;
  uint32_t firstInput;  // in kInputLists
  uint32_t inputCount;
  uint32_t firstNote;
  uint32_t noteCount;
  uint32_t command;  // a text: what the record keeps of the command that built it
  StoredIdentity objectIdentity;  // of the object when the record was made
};

struct StoredFile {
  uint32_t path;
  uint32_t guard;  // a text
  StoredIdentity identity;
  uint32_t firstDirective;
  uint32_t directiveCount;
};

struct StoredDirective {
  uint8_t kind;  // DirectiveKind
  uint8_t unused[3];
  int32_t includeKind;
  uint32_t line;
  uint32_t name;  // texts
  uint32_t macro;
  uint32_t text;
};

struct StoredCompiler {
  uint32_t key;  // a text: the compiler, its identity, language and options
  uint32_t firstDefine;
  uint32_t defineCount;
  uint32_t unused;
  uint64_t fingerprint;
};

struct StoredDefine {
  uint32_t name;  // texts
  uint32_t value;
};

// The hashes by which paths and records are found in their indexes.
uint64_t HashPath(std::string_view path);
inline uint64_t HashKey(uint32_t directory, uint32_t object) {
  const uint64_t key = ((static_cast<uint64_t>(directory) << 32) | object) * 0x9E3779B97F4A7C15ull;
  return key ^ (key >> 29);
}

}  // namespace image

os::FileIdentity IdentityOf(const image::StoredIdentity& stored);
image::StoredIdentity StoredIdentityOf(const os::FileIdentity& identity);

// A block of bytes checked to be a cache image, read in place. Every
// number in it has been checked to lie in range, so that what it answers
// never reads outside the block, whatever the block held.
class CacheImage {
 public:
  // The block at data, which must stay as it is while the image lives;
  // null when it is no image of this build's kind (wrong magic, version,
  // byte order, word size or system; a size other than size; a sum that
  // does not match, in any part; a number out of range), or data is not
  // 8-aligned.
  static std::shared_ptr<const CacheImage> InPlace(const char* data, size_t size);
  // The same over a copy of the block that the image owns.
  static std::shared_ptr<const CacheImage> Copied(const char* data, size_t size);
  // For fuzzing the checks of every number: no sum is asked for, and the
  // files' part is checked when it is first used (where a number in it is
  // out of range, the image keeps no file's directives).
  static std::shared_ptr<const CacheImage> InPlaceUnsummed(const char* data, size_t size);

  size_t pathCount() const { return Count(image::kPaths); }
  std::string_view path(uint32_t id) const { return Text(image::kPathBytes, image::kPaths, id); }
  // The number of path, or image::kNone.
  uint32_t FindPath(std::string_view path) const;

  size_t textCount() const { return Count(image::kTexts); }
  std::string_view text(uint32_t id) const { return Text(image::kTextBytes, image::kTexts, id); }

  size_t inputCount() const { return Count(image::kInputs); }
  const image::StoredInput& input(uint32_t id) const {
    return At<image::StoredInput>(image::kInputs)[id];
  }
  const uint32_t* inputList(uint32_t first) const {
    return At<uint32_t>(image::kInputLists) + first;
  }
  const image::StoredNote* notes(uint32_t first) const {
    return At<image::StoredNote>(image::kNotes) + first;
  }

  size_t recordCount() const { return Count(image::kRecords); }
  const image::StoredRecord& record(uint32_t id) const {
    return At<image::StoredRecord>(image::kRecords)[id];
  }
  // The record of the object at path number object, for directory; null
  // for none.
  const image::StoredRecord* FindRecord(uint32_t directory, uint32_t object) const;

  // 0 when the files' part is not what was written: then the image keeps
  // no file's directives.
  size_t fileCount() const { return FilesValid() ? Count(image::kFiles) : 0; }
  const image::StoredFile& file(uint32_t id) const {
    return At<image::StoredFile>(image::kFiles)[id];
  }
  // The directives kept for the path number, or null.
  const image::StoredFile* FileOf(uint32_t path) const;
  const image::StoredDirective* directives(uint32_t first) const {
    return At<image::StoredDirective>(image::kDirectives) + first;
  }

  size_t compilerCount() const { return Count(image::kCompilers); }
  const image::StoredCompiler& compiler(uint32_t id) const {
    return At<image::StoredCompiler>(image::kCompilers)[id];
  }
  const image::StoredDefine* defines(uint32_t first) const {
    return At<image::StoredDefine>(image::kDefines) + first;
  }

 private:
  CacheImage(const char* data, bool summed, std::unique_ptr<uint64_t[]> owned)
      : data_(data), summed_(summed), owned_(std::move(owned)) {}
  static std::shared_ptr<const CacheImage> Checked(const char* data, size_t size, bool summed,
                                                   std::unique_ptr<uint64_t[]> owned);
  const image::Header& header() const { return *reinterpret_cast<const image::Header*>(data_); }
  size_t Count(image::Section s) const { return header().sections[s].count; }
  template <typename T>
  const T* At(image::Section s) const {
    return reinterpret_cast<const T*>(data_ + header().sections[s].offset);
  }
  std::string_view Text(image::Section bytes, image::Section table, uint32_t id) const {
    const image::StoredText& t = At<image::StoredText>(table)[id];
    return std::string_view(At<char>(bytes) + t.offset, t.length);
  }
  // Whether every number of the part before the files' lies in range.
  bool Valid() const;
  // Whether the files' part is as written and its numbers lie in range,
  // checked once.
  bool FilesValid() const;

  const char* data_;
  bool summed_;
  mutable enum { kUnchecked, kFilesValid, kFilesInvalid } files_ = kUnchecked;
  std::unique_ptr<uint64_t[]> owned_;  // the copy, for Copied
};

// Lays out an image: texts and paths are numbered as they are first added,
// the sections filled by the caller in any order, then Finish makes the
// block with its indexes and sum.
class ImageWriter {
 public:
  ImageWriter();
  ~ImageWriter();
  ImageWriter(const ImageWriter&) = delete;
  ImageWriter& operator=(const ImageWriter&) = delete;

  uint32_t Path(std::string_view path);
  uint32_t Text(std::string_view text);
  uint32_t Input(const image::StoredInput& input);
  void Record(image::StoredRecord record, const std::vector<uint32_t>& inputs,
              const std::vector<image::StoredNote>& notes);
  void File(image::StoredFile file, const std::vector<image::StoredDirective>& directives);
  void Compiler(image::StoredCompiler compiler, const std::vector<image::StoredDefine>& defines);

  std::string Finish();

 private:
  struct Tables;
  std::unique_ptr<Tables> tables_;
};

}  // namespace orlix

#endif  // ORLIXMAKE_DEPEND_CACHE_IMAGE_H_
