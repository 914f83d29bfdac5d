/*
 * Hands each call straight to the platform's os functions and keeps no state between calls; only
 * Read has a loop of its own.
 */
#include "depend/disk.h"

#include <memory>

namespace orlix {

namespace {
constexpr size_t kBlock = 65536;
}  // namespace

os::FileKind RealDisk::Stat(const std::string& path, os::FileIdentity* identity) {
  return os::StatPath(path, identity);
}

bool RealDisk::Exists(const std::string& path) { return os::Exists(path); }

bool RealDisk::Read(const std::string& path, os::FileIdentity* identity, const Take& take) {
  os::ReadOnlyFile file;
  if (!file.Open(path, identity)) return false;
  std::unique_ptr<char[]> block(new char[kBlock]);
  for (;;) {
    long n = file.Read(block.get(), kBlock);
    if (n < 0) return false;
    // A take that stops early still counts as success, and an empty file answers true without
    // calling take.
    if (n == 0 || !take(block.get(), static_cast<size_t>(n))) return true;
  }
}

os::FileTime RealDisk::Now() { return os::Now(); }

int RealDisk::RemoveFile(const std::string& path) { return os::RemoveFile(path); }

}  // namespace orlix
