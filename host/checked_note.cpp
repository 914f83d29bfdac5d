#include "host/checked_note.h"

#include "depend/paths.h"
#include "host/host_files.h"
#include "platform/os.h"

namespace orlix {

namespace {

constexpr os::FileTime kSecond = 1000000000;
// Nothing of ours is larger.
constexpr uint64_t kNoteBound = 65536;

}  // namespace

std::string FormatCheckedNote(const std::string& configuration, const os::FileIdentity& identity,
                              const std::string& digest) {
  return std::string(ORLIXMAKE_VERSION) + "\n" + configuration + "\n" +
         std::to_string(identity.device) + " " + std::to_string(identity.inode) + " " +
         std::to_string(identity.size) + " " + std::to_string(identity.modified) + " " +
         std::to_string(identity.changed) + "\n" + digest + "\n";
}

bool CouldChangeUnseen(const os::FileIdentity& identity, os::FileTime readAt) {
  // A time without a fraction is taken for one of a file system of whole
  // seconds (or of two, as FAT keeps them); a finer one still lags the
  // system's clock by the kernel's tick.
  const os::FileTime resolution = identity.modified % kSecond == 0 ? 2 * kSecond : kSecond / 10;
  return identity.modified > readAt - resolution;
}

bool CheckedBefore(const std::string& notePath, const std::string& configuration,
                   const ProjectFileRead& read, const std::string& digest, std::string* error) {
  OwnFile note;
  const OwnState state = note.Open(notePath, kCheckedNoteFormat, kNoteBound, false);
  if (state == OwnState::kForeign) *error = note.error();
  return read.steady && state == OwnState::kOurs &&
         note.body() == FormatCheckedNote(configuration, read.identity, digest);
}

bool RememberChecked(const std::string& notePath, const std::string& configuration,
                     const ProjectFileRead& read, const std::string& digest, std::string* error) {
  if (!read.steady || CouldChangeUnseen(read.identity, read.readAt)) return true;
  // A run that stopped before it made the configuration's directory has
  // nowhere to keep the note: the project is checked again next time.
  const std::string directory = DirectoryOf(notePath);
  os::FileIdentity identity;
  if (os::StatPath(directory.empty() ? "." : directory, &identity) != os::FileKind::kDirectory)
    return true;
  return ReplaceOwnFile(notePath, kCheckedNoteFormat,
                        FormatCheckedNote(configuration, read.identity, digest), error,
                        Durability::kRemade);
}

}  // namespace orlix
