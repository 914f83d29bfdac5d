// The OrlixMake library as orlixmake loads it: found beside the program in
// the build tree, or where it is installed, and entered like any host does.
#ifndef ORLIXMAKE_HOST_LIBRARY_H_
#define ORLIXMAKE_HOST_LIBRARY_H_

#include <cstddef>
#include <memory>
#include <string>

#include "orlixmake/abi.h"

namespace orlix {

class Library {
 public:
  // Loads the library that belongs to this program. Null, with error set,
  // when there is none.
  static std::unique_ptr<Library> Load(std::string* error);
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // OrlixMakeEntry for record: its extension record, or null.
  const OrlixExtension* Enter(MakeInterface* record) const;

 private:
  Library(void* handle, OrlixMakeEntryFn entry) : handle_(handle), entry_(entry) {}
  void* handle_;
  OrlixMakeEntryFn entry_;
};

// Whether extension is there and its size covers a field that ends at end.
inline bool Offers(const OrlixExtension* extension, size_t end) {
  return extension != nullptr && extension->size >= end;
}
#define ORLIXMAKE_OFFERS(extension, field) \
  ::orlix::Offers(extension, offsetof(OrlixExtension, field) + sizeof(extension->field))

// The directory of the running program, with a trailing '/'.
std::string ProgramDirectory();

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_LIBRARY_H_
