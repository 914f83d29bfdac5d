// A configuration's build log as a table that is read where it lies (in the
// cache file, read into memory): each output's identity right after its run, a hash
// of the final command that made it, and the link's inputs. It stands for
// the log only while the log's file keeps the identity it had when the
// table was made, so that a no-op judges every output without reading the
// text of the log.
#ifndef ORLIXMAKE_HOST_LOG_INDEX_H_
#define ORLIXMAKE_HOST_LOG_INDEX_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/build_log.h"
#include "platform/os.h"

namespace orlix {

// What a log's file was like when its entries were read.
struct LogFileState {
  os::FileIdentity identity;
  uint64_t lines = 0;  // complete lines, its directory's first
  uint64_t bytes = 0;  // of its body, every line complete
};

// What the table keeps of a command.
uint64_t HashCommand(std::string_view command);

// The table of entries, read from a log whose file was as state says; key
// names the log (its absolute path). Its size is a multiple of 8.
std::string FormatLogIndex(const std::string& key, const LogFileState& state,
                           const std::map<std::string, LogEntry>& entries);

// A table that FormatLogIndex made, read in place.
class LogIndex {
 public:
  // Takes bytes that begin on an 8-byte boundary, after checking every
  // number in them: false for bytes that are no table (a length or an
  // offset out of range, a count larger than the bytes hold), so that no
  // later look-up reads outside them. The bytes stay the caller's, and
  // must outlive the table.
  bool Open(std::string_view bytes);

  std::string_view bytes() const { return bytes_; }
  std::string_view key() const { return key_; }
  const LogFileState& state() const { return state_; }
  size_t size() const { return count_; }

  // Whether output has an entry: the hash of its command and its
  // identity into *commandHash and *identity.
  bool Find(std::string_view output, uint64_t* commandHash, OutputIdentity* identity) const;
  // The inputs that output's entry lists (a link's), empty without one.
  std::vector<std::string> InputsOf(std::string_view output) const;

 private:
  // The number of output's entry, or count_.
  uint32_t EntryOf(std::string_view output) const;

  std::string_view bytes_;
  std::string_view key_;
  LogFileState state_;
  uint32_t count_ = 0;
  uint32_t buckets_ = 0;
  uint64_t entries_ = 0;  // where the entries begin
  uint64_t table_ = 0;    // where the buckets begin
};

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_LOG_INDEX_H_
