/*
 * Tells by file identity whether a failed tool changed its output, removes the file if so, and
 * remembers it when removal fails. A WatchedOutput has to be built before the tool starts for the
 * comparison to mean anything.
 */
#include "driver/failed_outputs.h"

#include <algorithm>
#include <utility>

namespace orlix {

namespace {

// Device and inode alone tell which file it is; the full comparison in Holds also tells whether it
// was written since.
bool SameFile(const os::FileIdentity& a, const os::FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode;
}

}  // namespace

void UntrustedOutputs::Keep(const os::FileIdentity& identity) {
  for (os::FileIdentity& kept : kept_) {
    if (SameFile(kept, identity)) {
      kept = identity;
      return;
    }
  }
  kept_.push_back(identity);
}

bool UntrustedOutputs::Holds(const os::FileIdentity& identity) {
  auto found = std::find_if(kept_.begin(), kept_.end(),
                            [&](const os::FileIdentity& kept) { return SameFile(kept, identity); });
  if (found == kept_.end()) return false;
  if (*found == identity) return true;
  // Same file but changed since, so its entry goes.
  kept_.erase(found);
  return false;
}

WatchedOutput::WatchedOutput(Disk& disk, std::string path) : path_(std::move(path)) {
  if (!path_.empty()) existed_ = disk.Stat(path_, &before_) == os::FileKind::kRegular;
}

void WatchedOutput::Settle(Disk& disk, UntrustedOutputs& untrusted, const MessageSink& sink) const {
  if (path_.empty()) return;
  os::FileIdentity now;
  if (disk.Stat(path_, &now) != os::FileKind::kRegular) return;
  if (existed_ && now == before_) return;  // the tool did not touch it
  const int error = disk.RemoveFile(path_);
  if (error == 0) return;
  // Keeps the identity the tool left behind, not before_, since Holds compares against the file as
  // it stands now.
  untrusted.Keep(now);
  DependencyMessage message;
  message.kind = DependencyMessage::kNotRemoved;
  message.file = path_;
  message.number = error;
  if (sink) sink(message);
}

}  // namespace orlix
