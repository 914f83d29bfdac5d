// The host's record of what it built for one configuration: for each output
// (an object, the link's program, a dependency file), the final command that
// made it and the output's identity right after. What the record does not
// vouch for is built again.
#ifndef ORLIXMAKE_HOST_BUILD_LOG_H_
#define ORLIXMAKE_HOST_BUILD_LOG_H_

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/own_file.h"
#include "platform/os.h"

namespace orlix {

class LogIndex;

// What an output was like right after a run that made it.
struct OutputIdentity {
  uint64_t size = 0;
  int64_t modified = 0;  // nanoseconds since 1970
  bool operator==(const OutputIdentity& o) const {
    return size == o.size && modified == o.modified;
  }
  bool operator!=(const OutputIdentity& o) const { return !(*this == o); }
};

// The identity of the file at path now; false when there is none.
bool IdentityOf(const std::string& path, OutputIdentity* identity);

struct LogEntry {
  std::string command;
  OutputIdentity identity;
  // For a link: the files its linker said it read, beyond those its command
  // names.
  std::vector<std::string> inputs;
};

// Where a configuration's log is, and what it is read against.
struct LogPlace {
  std::string log;   // absolute, or from directory (the current one when it is opened)
  std::string lock;  // the same
  // The absolute directory that the log's relative paths start from: a log
  // written for another (a copy of the tree) vouches for nothing here.
  std::string directory;
  uint64_t bound = 0;  // a larger log is no log of a build of this project
};

// What the body of a log (what follows its header line) says. Lines are
// measured by their bytes, whatever bytes they hold: one that does not
// parse is passed over, and a torn last line is not counted.
struct LogBody {
  std::map<std::string, LogEntry> entries;  // only when written for the directory
  bool forDirectory = false;                // its first line names the directory it was asked for
  size_t lines = 0;                         // complete lines
  size_t whole = 0;                         // their bytes
};
LogBody ParseLogBody(const std::string& body, const std::string& directory);

class BuildLog {
 public:
  BuildLog() = default;
  BuildLog(const BuildLog&) = delete;
  BuildLog& operator=(const BuildLog&) = delete;

  enum class Opened { kOpened, kInterrupted, kFailed };
  // Takes the configuration's lock at path, waiting (and saying so once
  // through waiting, ended when pause tells of a signal) while another run
  // holds it; held until the log goes. kOpened once it is held (at once
  // when it was); kFailed, with error set, when the lock cannot be opened
  // or what is in its place is not orlixmake's.
  Opened Lock(const std::string& path, const std::function<void()>& waiting,
              const std::function<bool()>& pause, std::string* error);
  // Takes the lock as Lock does, and reads the log. A missing log, or one
  // of another version or written for another directory, is begun afresh;
  // a torn last line is cut. kFailed, with error set, when the lock or the
  // log cannot be opened, or what is in the place of one of them is not
  // orlixmake's.
  Opened Open(const LogPlace& place, const std::function<void()>& waiting,
              const std::function<bool()>& pause, std::string* error);
  // Only reads the log, as Open does, without the lock and without making
  // anything; what a run under way writes meanwhile may be missed. False,
  // with error set, when what is in its place is not orlixmake's.
  bool Read(const LogPlace& place, std::string* error);
  // Whether a log of this directory was there.
  bool existed() const { return existed_; }
  // The present as the file system stamps files, told by stamping the
  // lock, a file of the configuration's own; 0 when the log was only read.
  int64_t FileSystemNow() { return lock_.Touch(); }

  // Takes index, given before Open or Read, as what the log holds while
  // the log's file keeps the identity it had when index was made: until
  // an entry is asked for that the index cannot give, the log's text is
  // not read. index must outlive the log.
  void UseIndex(const LogIndex* index) { index_ = index; }
  // The log's entries as a table for the next run's UseIndex, named key;
  // "" when the log cannot be told by its file's identity (it is gone,
  // was never read whole, or ends in a torn line).
  std::string IndexBytes(const std::string& key);
  // Whether output is there as identity says and the log vouches that
  // command made it as it is: from the index while it stands for the log.
  bool Vouches(const std::string& output, const std::string& command,
               const OutputIdentity& identity);
  // The same, for the command that HashCommand turns into commandHash.
  bool VouchesHash(const std::string& output, uint64_t commandHash, const OutputIdentity& identity);
  // The inputs that the entry of output lists (a link's); none without one.
  std::vector<std::string> InputsOf(const std::string& output);

  // The entry of output, or null.
  const LogEntry* Find(const std::string& output);
  const std::map<std::string, LogEntry>& entries();

  // Records that command made output, now of identity; written at once, so
  // that a run that is killed loses at most the step under way.
  bool Record(const std::string& output, const std::string& command, const OutputIdentity& identity,
              std::vector<std::string> inputs = {});
  // Records that output is no longer vouched for.
  bool Forget(const std::string& output);
  // Forgets every output and removes the log's file.
  bool Clear();

  // Rewrites the log with one line per output (a new file renamed over the
  // old) when it holds many more lines than outputs, or nears its bound.
  void Compact();

  // One line of the log's file; false for one that does not parse. A
  // forgotten output has an empty command and no identity.
  static bool ParseLine(const std::string& line, std::string* output, LogEntry* entry,
                        bool* forgotten);
  static std::string FormatLine(const std::string& output, const LogEntry* entry);

 private:
  bool Append(const std::string& line);
  // Begins the log afresh, empty, and opens it; replacesNothing: no file
  // was there.
  bool Begin(bool replacesNothing, std::string* error);
  // Takes the entries, lines and bytes of body, read whole as size bytes.
  void Take(LogBody body, size_t size);
  // Reads the log's text, when the index stood for it until now.
  void Load();

  LogPlace place_;
  OwnFile lock_;
  bool locked_ = false;
  OwnFile file_;
  bool existed_ = false;
  size_t lines_ = 0;
  uint64_t bytes_ = 0;  // of the body
  bool torn_ = false;   // the body read ends in a torn line
  std::map<std::string, LogEntry> entries_;
  const LogIndex* index_ = nullptr;
  bool indexed_ = false;  // index_ stands for entries_, which are not read
  // When the log was only read: its file's identity then (0s: none).
  os::FileIdentity readAs_;
};

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_BUILD_LOG_H_
