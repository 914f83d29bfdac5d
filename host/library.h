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

  // OrlixMakeEntry for record: its extension record, or null when the
  // library offers none that can be trusted.
  const OrlixExtension* Enter(MakeInterface* record) const;

 private:
  Library(void* handle, OrlixMakeEntryFn entry) : handle_(handle), entry_(entry) {}
  void* handle_;
  OrlixMakeEntryFn entry_;
};

// The directory of the running program, with a trailing separator.
std::string ProgramDirectory();

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_LIBRARY_H_
