// The note that a project file was found without a single problem for one
// configuration, by this version of orlixmake: while the file's bytes are
// those that were checked, it is not checked again.
#ifndef ORLIXMAKE_HOST_CHECKED_NOTE_H_
#define ORLIXMAKE_HOST_CHECKED_NOTE_H_

#include <string>

#include "platform/os.h"

namespace orlix {

// How the project file was read: its identity taken before the read, and
// when that was, on the clock that stamps files.
struct ProjectFileRead {
  os::FileIdentity identity;
  os::FileTime readAt = 0;
  bool steady = false;  // the file kept that identity until the read ended
};

// The note's body for a file read as identity says, checked for
// configuration with digest (what the file's settings made of the run: the
// variables' values, the sources its patterns found).
std::string FormatCheckedNote(const std::string& configuration, const os::FileIdentity& identity,
                              const std::string& digest);

// Whether an edit made after the read could leave the file's identity as
// it was: the file was modified so shortly before the read that a second
// edit could fall in the same tick of the file system's clock (a whole
// second where the file system keeps no finer times).
bool CouldChangeUnseen(const os::FileIdentity& identity, os::FileTime readAt);

// Whether the note at notePath says that the project file, read as read
// says, was checked for configuration; never for a file that changed while
// it was read. False, with error set, when what is at notePath is not ours.
bool CheckedBefore(const std::string& notePath, const std::string& configuration,
                   const ProjectFileRead& read, const std::string& digest, std::string* error);

// Writes the note for the file as read says it was checked, unless it
// changed while it was read or could change unseen: then it is checked
// again next time. False, with error set, when a note was due but could
// not be written (what is at notePath is not ours).
bool RememberChecked(const std::string& notePath, const std::string& configuration,
                     const ProjectFileRead& read, const std::string& digest, std::string* error);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_CHECKED_NOTE_H_
