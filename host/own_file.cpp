#include "host/own_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/path_names.h"
#include "platform/os.h"

namespace orlix {

namespace {
// The first line of every file that orlixmake writes with a header.
const char kFamily[] = "# orlixmake ";
}  // namespace

size_t OwnHeaderSize(const OwnFormat& format) { return std::strlen(format.header) + 1; }

OwnState ClassifyOwnFile(const OwnFormat& format, const std::string& start, uint64_t size,
                         uint64_t bound) {
  if (size == 0) return OwnState::kStale;  // just made, never written
  const std::string firstLine = start.substr(0, start.find('\n'));
  const bool exact = firstLine == format.header && firstLine.size() < start.size();
  if (exact) return size <= bound ? OwnState::kOurs : OwnState::kStale;
  const bool family = firstLine.compare(0, sizeof kFamily - 1, kFamily) == 0;
  if (family || (format.older != nullptr && format.older(firstLine))) return OwnState::kStale;
  return OwnState::kForeign;
}

OwnState OwnFile::Take(const std::string& path, const OwnFormat& format, std::string* bytes,
                       uint64_t size, uint64_t bound, bool known, bool write) {
  const OwnState state =
      ClassifyOwnFile(format, *bytes, std::max<uint64_t>(size, bytes->size()), bound);
  if (state == OwnState::kForeign)
    error_ = NotOursMessage(path, format, "a file that orlixmake did not write");
  if (state != OwnState::kOurs || !write) Close();
  if (state == OwnState::kOurs && !known) {
    body_.swap(*bytes);
    body_.erase(0, OwnHeaderSize(format));
  }
  return state;
}

void WholeOwnFile::Clear() { std::string().swap(bytes_); }

OwnState WholeOwnFile::Take(const std::string& path, const OwnFormat& format, uint64_t size,
                            uint64_t bound, bool read) {
  // Told by what was read, not by what the file was like when looked at:
  // it may have changed since, and these bytes alone are used.
  const OwnState state =
      !read ? OwnState::kForeign
            : ClassifyOwnFile(format, bytes_, std::max<uint64_t>(size, bytes_.size()), bound);
  if (state == OwnState::kForeign && error_.empty())
    error_ = NotOursMessage(path, format, "a file that orlixmake did not write");
  if (state != OwnState::kOurs) Clear();
  return state;
}

uint64_t OwnFileBound(size_t files) {
  // A File's lines are a few commands of a few KiB; the bound leaves more
  // than ten times that, so that only what no build wrote passes it.
  return (uint64_t{8} << 20) + uint64_t{64 << 10} * files;
}

LockWait WaitForLock(OwnFile* lock, const std::function<void()>& waiting,
                     const std::function<bool()>& pause) {
  // Tried again and again rather than waited on in the system, so that a
  // signal ends the wait at once.
  for (bool said = false; !lock->TryLock(); said = true) {
    if (!lock->error().empty()) return LockWait::kFailed;
    if (!said && waiting) waiting();
    if (pause()) return LockWait::kInterrupted;
  }
  return LockWait::kTaken;
}

bool ReplaceOwnFile(const std::string& path, const OwnFormat& format, std::string_view body,
                    std::string* error, Durability durability) {
  OwnFile present;
  if (present.Open(path, format, 0, false) == OwnState::kForeign) {
    *error = present.error();
    return false;
  }
  RemoveLeftTemporaries(path);
  return WriteByRename(path, {format.header, "\n", body}, error, durability);
}

void RemoveLeftTemporaries(const std::string& path) {
  const size_t start = NameStart(path);
  const std::string dir = path.substr(0, start);
  const std::string prefix = path.substr(start) + ".new-";
  // Listed by the system's names, as the files of orlixmake's are named.
  std::vector<os::DirectoryEntry> entries;
  if (!os::ListDirectory(dir.empty() ? "." : dir, &entries)) return;
  for (const os::DirectoryEntry& entry : entries) {
    if (entry.link || entry.kind != os::FileKind::kRegular ||
        entry.name.compare(0, prefix.size(), prefix) != 0)
      continue;
    // "PROCESS-N", both numbers: as WriteByRename names them.
    const std::string serial = entry.name.substr(prefix.size());
    const size_t dash = serial.find('-');
    const bool named = dash != std::string::npos && dash > 0 && dash <= 19 &&
                       dash + 1 < serial.size() && serial.find_first_not_of("0123456789") == dash &&
                       serial.find_first_not_of("0123456789", dash + 1) == std::string::npos;
    if (named && !ProcessRuns(std::stoull(serial.substr(0, dash))))
      os::RemoveFile(dir + entry.name);
  }
}

bool RemoveOwnFile(const std::string& path, const OwnFormat& format) {
  OwnFile present;
  switch (present.Open(path, format, 0, false)) {
    case OwnState::kMissing:
      return true;
    case OwnState::kForeign:
      return false;
    default:
      present.Close();
      return os::RemoveFile(path) == 0 || !os::Exists(path);
  }
}

std::string NotOursMessage(const std::string& path, const OwnFormat& format,
                           const std::string& what) {
  return path + " is " + what + ", not orlixmake's " + format.what +
         ": orlixmake neither reads nor writes it (move it away, and orlixmake makes its own)";
}

}  // namespace orlix
