// A disk in memory with a clock of its own, for the decision's tests: every
// change stamps the file with the clock, as a file system does, and every
// look and read is counted.
#ifndef ORLIXMAKE_TESTS_SUPPORT_VIRTUAL_DISK_H_
#define ORLIXMAKE_TESTS_SUPPORT_VIRTUAL_DISK_H_

#include <cstddef>
#include <map>
#include <string>

#include "depend/disk.h"

namespace orlix {
namespace test {

class VirtualDisk : public Disk {
 public:
  // Creates or replaces a regular file; a new file gets a new inode.
  void Write(const std::string& path, const std::string& contents);
  // Sets the modification time, as utimensat does (the change time moves).
  void SetModified(const std::string& path, os::FileTime time);
  void Remove(const std::string& path);
  void MakeDirectory(const std::string& path);
  // Something that is no regular file, as a FIFO.
  void MakeOther(const std::string& path);
  bool Has(const std::string& path) const { return files_.count(path) != 0; }
  os::FileTime Modified(const std::string& path) const;

  // Moves the clock on.
  void Advance(os::FileTime by) { clock_ += by; }
  os::FileTime clock() const { return clock_; }

  os::FileKind Stat(const std::string& path, os::FileIdentity* identity) override;
  bool Exists(const std::string& path) override { return Has(path); }
  bool Read(const std::string& path, os::FileIdentity* identity, const Take& take) override;
  os::FileTime Now() override { return clock_; }
  // Removes a regular file, or fails with removeError when it is set.
  int RemoveFile(const std::string& path) override;

  int removeError = 0;
  std::string Contents(const std::string& path) const { return files_.at(path).contents; }

  size_t stats = 0;
  size_t reads = 0;
  std::map<std::string, size_t> statsOf;  // by path

 private:
  struct Entry {
    os::FileKind kind;
    std::string contents;
    os::FileIdentity identity;
  };
  Entry& Make(const std::string& path, os::FileKind kind);
  // Each change is a tick of the clock, so no two share a time.
  os::FileTime Tick() { return clock_ += 1000; }

  std::map<std::string, Entry> files_;
  os::FileTime clock_ = 1700000000LL * 1000000000LL;
  uint64_t nextInode_ = 1;
};

}  // namespace test
}  // namespace orlix

#endif  // ORLIXMAKE_TESTS_SUPPORT_VIRTUAL_DISK_H_
