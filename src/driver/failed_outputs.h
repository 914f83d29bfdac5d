// What a failed or ended tool leaves behind is never taken for a good
// output: the file its step writes is watched while it runs, removed when
// the tool changed it and did not succeed, and never trusted when it cannot
// be removed. This is the one file the library ever removes.
#ifndef ORLIXMAKE_DRIVER_FAILED_OUTPUTS_H_
#define ORLIXMAKE_DRIVER_FAILED_OUTPUTS_H_

#include <string>
#include <vector>

#include "depend/disk.h"
#include "depend/snapshot.h"
#include "platform/os.h"

namespace orlix {

// The identities of outputs that a tool changed and failed, and that could
// not be removed; kept while the library is loaded.
class UntrustedOutputs {
 public:
  void Keep(const os::FileIdentity& identity);
  // Whether a file of this identity is one of them. A file that has
  // changed since (it was written again) is trusted from here on.
  bool Holds(const os::FileIdentity& identity);
  bool empty() const { return kept_.empty(); }

 private:
  std::vector<os::FileIdentity> kept_;  // one per file; few, since removal seldom fails
};

// The file a step's tool writes, as it was just before the tool started.
class WatchedOutput {
 public:
  // Watches nothing.
  WatchedOutput() = default;
  // path ("" for none) as disk shows it now.
  WatchedOutput(Disk& disk, std::string path);

  // Once the tool has failed or was ended (and has stopped): removes the
  // file when it is a regular file that the tool changed (its identity is
  // another than before, or it was not there), and leaves it alone
  // otherwise. A file that cannot be removed goes into untrusted, and sink
  // hears of it (kNotRemoved, with the system's error).
  void Settle(Disk& disk, UntrustedOutputs& untrusted, const MessageSink& sink) const;

 private:
  std::string path_;
  bool existed_ = false;
  os::FileIdentity before_;
};

}  // namespace orlix

#endif  // ORLIXMAKE_DRIVER_FAILED_OUTPUTS_H_
