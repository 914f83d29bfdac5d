// Restores the process's current directory when it goes out of scope.
#ifndef ORLIXMAKE_BUILD_SAVED_DIRECTORY_H_
#define ORLIXMAKE_BUILD_SAVED_DIRECTORY_H_

#include <string>

#include "platform/os.h"

namespace orlix {

class SavedDirectory {
 public:
  // Saves the current directory, whatever its length.
  SavedDirectory() : saved_(os::SaveCurrentDir(&directory_)) {}
  ~SavedDirectory() {
    if (saved_) os::RestoreCurrentDir(directory_);
  }
  SavedDirectory(const SavedDirectory&) = delete;
  SavedDirectory& operator=(const SavedDirectory&) = delete;

 private:
  std::string directory_;
  bool saved_;
};

}  // namespace orlix

#endif  // ORLIXMAKE_BUILD_SAVED_DIRECTORY_H_
