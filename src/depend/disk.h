// The one way the out-of-date decision looks at files, and the build
// removes what a failed tool left, so that both can be tested on a disk in
// memory with a clock of its own.
#ifndef ORLIXMAKE_DEPEND_DISK_H_
#define ORLIXMAKE_DEPEND_DISK_H_

#include <cstddef>
#include <functional>
#include <string>

#include "platform/os.h"

namespace orlix {

class Disk {
 public:
  virtual ~Disk() = default;

  // What is at path, and its identity.
  virtual os::FileKind Stat(const std::string& path, os::FileIdentity* identity) = 0;
  // Whether Stat may be called from several threads at once.
  virtual bool StatsFromManyThreads() const { return false; }
  // Whether a directory search finds an entry, file or directory, at path.
  virtual bool Exists(const std::string& path) = 0;
  // Reads the regular file at path from its start, handing each block to
  // take until the end or until take answers false. False when path cannot
  // be opened, is not a regular file, or a read failed; identity is what was
  // opened.
  using Take = std::function<bool(const char* data, size_t size)>;
  virtual bool Read(const std::string& path, os::FileIdentity* identity, const Take& take) = 0;
  // The present, on the clock that stamps file times.
  virtual os::FileTime Now() = 0;
  // Removes the file at path, never a directory: 0, or the system's error.
  virtual int RemoveFile(const std::string& path) = 0;
};

// The machine's own files.
class RealDisk : public Disk {
 public:
  os::FileKind Stat(const std::string& path, os::FileIdentity* identity) override;
  bool StatsFromManyThreads() const override { return true; }
  bool Exists(const std::string& path) override;
  bool Read(const std::string& path, os::FileIdentity* identity, const Take& take) override;
  os::FileTime Now() override;
  int RemoveFile(const std::string& path) override;
};

}  // namespace orlix

#endif  // ORLIXMAKE_DEPEND_DISK_H_
