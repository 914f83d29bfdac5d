// Feeds arbitrary bytes to the checks of a cache image, without its sum, so
// that every number of a block that looks like one is tried, and checks
// what they promise: an image they accept answers every question without a
// read outside its block, finds each of its paths and records by its key,
// and its records can be taken into records of the library's own.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "depend/build_records.h"
#include "depend/cache_image.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

// Reads every byte of text, so that the sanitizer sees a read past the block.
size_t Touch(std::string_view text) {
  size_t sum = 0;
  for (char c : text) sum += static_cast<unsigned char>(c);
  return sum;
}

void Walk(const orlix::CacheImage& image) {
  size_t sum = 0;
  for (uint32_t p = 0; p < image.pathCount(); ++p) {
    // The index may not find a path that a foreign block names twice, but
    // what it finds is that path.
    const uint32_t found = image.FindPath(image.path(p));
    Require(found == orlix::image::kNone || image.path(found) == image.path(p));
    sum += Touch(image.path(p));
    const orlix::image::StoredFile* file = image.FileOf(p);
    if (file == nullptr) continue;
    const orlix::image::StoredDirective* d = image.directives(file->firstDirective);
    for (uint32_t i = 0; i < file->directiveCount; ++i)
      sum += Touch(image.text(d[i].name)) + Touch(image.text(d[i].macro)) +
             Touch(image.text(d[i].text));
  }
  for (uint32_t r = 0; r < image.recordCount(); ++r) {
    const orlix::image::StoredRecord& record = image.record(r);
    const orlix::image::StoredRecord* found = image.FindRecord(record.directory, record.object);
    Require(found == nullptr ||
            (found->directory == record.directory && found->object == record.object));
    sum += Touch(image.text(record.command));
    const uint32_t* inputs = image.inputList(record.firstInput);
    for (uint32_t i = 0; i < record.inputCount; ++i)
      sum += Touch(image.path(image.input(inputs[i]).path));
    const orlix::image::StoredNote* notes = image.notes(record.firstNote);
    for (uint32_t i = 0; i < record.noteCount; ++i)
      sum += Touch(image.path(notes[i].file)) + Touch(image.text(notes[i].other));
  }
  for (uint32_t c = 0; c < image.compilerCount(); ++c) {
    const orlix::image::StoredCompiler& compiler = image.compiler(c);
    const orlix::image::StoredDefine* define = image.defines(compiler.firstDefine);
    for (uint32_t i = 0; i < compiler.defineCount; ++i)
      sum += Touch(image.text(define[i].name)) + Touch(image.text(define[i].value));
  }
  Require(sum != SIZE_MAX);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A mapped file is 8-aligned: so is the copy.
  std::unique_ptr<uint64_t[]> aligned(new uint64_t[size / 8 + 1]);
  std::memcpy(aligned.get(), data, size);
  const char* bytes = reinterpret_cast<const char*>(aligned.get());
  std::shared_ptr<const orlix::CacheImage> image = orlix::CacheImage::InPlaceUnsummed(bytes, size);
  if (image == nullptr) return 0;
  Walk(*image);
  orlix::BuildRecords own;
  own.TakeFrom(orlix::BuildRecords(image), true);
  Require(own.size() <= image->recordCount());
  return 0;
}
