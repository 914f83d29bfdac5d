/*
 * Keeps files as map entries of kind, contents and identity, so that tests control times and
 * inodes exactly. Changes go through Make, which finds or creates the entry, and then stamp it
 * with a tick of the clock. Stat, Read and RemoveFile answer from the same map, and the first two
 * also count their calls.
 */
#include "tests/support/virtual_disk.h"

#include <algorithm>

namespace orlix {
namespace test {

VirtualDisk::Entry& VirtualDisk::Make(const std::string& path, os::FileKind kind) {
  auto found = files_.find(path);
  // An entry of the same kind keeps its inode when written again. After a removal or a change of
  // kind the path gets the next number, and numbers are not used twice.
  if (found == files_.end() || found->second.kind != kind) {
    Entry fresh;
    fresh.kind = kind;
    fresh.identity.device = 1;
    fresh.identity.inode = nextInode_++;
    found = files_.insert_or_assign(path, fresh).first;
  }
  return found->second;
}

void VirtualDisk::Write(const std::string& path, const std::string& contents) {
  Entry& entry = Make(path, os::FileKind::kRegular);
  entry.contents = contents;
  entry.identity.size = contents.size();
  entry.identity.modified = entry.identity.changed = Tick();
}

void VirtualDisk::SetModified(const std::string& path, os::FileTime time) {
  Entry& entry = files_.at(path);
  entry.identity.modified = time;
  // The change time still moves on, so a file given an old modification time shows that it was
  // touched.
  entry.identity.changed = Tick();
}

void VirtualDisk::Remove(const std::string& path) { files_.erase(path); }

void VirtualDisk::MakeDirectory(const std::string& path) {
  Entry& entry = Make(path, os::FileKind::kDirectory);
  entry.identity.modified = entry.identity.changed = Tick();
}

void VirtualDisk::MakeOther(const std::string& path) {
  Entry& entry = Make(path, os::FileKind::kOther);
  entry.identity.modified = entry.identity.changed = Tick();
}

os::FileTime VirtualDisk::Modified(const std::string& path) const {
  return files_.at(path).identity.modified;
}

os::FileKind VirtualDisk::Stat(const std::string& path, os::FileIdentity* identity) {
  // Looks at missing paths count too, and for those identity is left as it was.
  ++stats;
  ++statsOf[path];
  auto found = files_.find(path);
  if (found == files_.end()) return os::FileKind::kMissing;
  *identity = found->second.identity;
  return found->second.kind;
}

bool VirtualDisk::Read(const std::string& path, os::FileIdentity* identity, const Take& take) {
  ++reads;
  auto found = files_.find(path);
  if (found == files_.end() || found->second.kind != os::FileKind::kRegular) return false;
  *identity = found->second.identity;
  // In small blocks, so that lines and line ends fall across them.
  const std::string& contents = found->second.contents;
  // 16 bytes arrive as 7, 7 and 2. An empty file never calls take, and a take that stops early
  // still makes the read a success.
  for (size_t at = 0; at < contents.size(); at += 7) {
    if (!take(contents.data() + at, std::min<size_t>(7, contents.size() - at))) break;
  }
  return true;
}

int VirtualDisk::RemoveFile(const std::string& path) {
  auto found = files_.find(path);
  if (found == files_.end()) return 2;  // ENOENT, ERROR_FILE_NOT_FOUND
  // Comes after the check for a missing file, so a set removeError shows only for paths that
  // exist, and the entry stays.
  if (removeError != 0) return removeError;
  if (found->second.kind != os::FileKind::kRegular) return 21;  // EISDIR
  files_.erase(found);
  return 0;
}

}  // namespace test
}  // namespace orlix
