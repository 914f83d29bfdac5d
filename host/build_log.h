// The host's record of what it built for one configuration: for each output
// (an object, the link's program, a dependency file), the final command that
// made it and the output's identity right after. What the record does not
// vouch for is built again.
#ifndef ORLIXMAKE_HOST_BUILD_LOG_H_
#define ORLIXMAKE_HOST_BUILD_LOG_H_

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace orlix {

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

class BuildLog {
 public:
  // The log's file and its lock, in the configuration's directory.
  static std::string PathIn(const std::string& configurationDir);

  BuildLog() = default;
  ~BuildLog();
  BuildLog(const BuildLog&) = delete;
  BuildLog& operator=(const BuildLog&) = delete;

  // Takes the configuration's lock, waiting (and saying so once through
  // waiting) while another run holds it, and reads the log. A missing log
  // is an empty one (existed() tells); a torn last line and lines that do
  // not parse are passed over. False, with error set, when the lock or the
  // log cannot be opened.
  bool Open(const std::string& configurationDir, void (*waiting)(), std::string* error);
  // Only reads the log, as Open does, without the lock and without making
  // anything; what a run under way writes meanwhile may be missed.
  void Read(const std::string& configurationDir);
  bool existed() const { return existed_; }
  // The lock's descriptor, a file of the configuration's own; -1 when the
  // log was only read.
  int lockDescriptor() const { return lock_; }

  // The entry of output, or null.
  const LogEntry* Find(const std::string& output) const;
  const std::map<std::string, LogEntry>& entries() const { return entries_; }

  // Records that command made output, now of identity; written at once, so
  // that a run that is killed loses at most the step under way.
  bool Record(const std::string& output, const std::string& command, const OutputIdentity& identity,
              std::vector<std::string> inputs = {});
  // Records that output is no longer vouched for.
  bool Forget(const std::string& output);
  // Forgets every output and removes the log's file.
  bool Clear();

  // Rewrites the log with one line per output (a new file renamed over the
  // old) when it holds many more lines than outputs.
  void Compact();

  // One line of the log's file; false for one that does not parse. A
  // forgotten output has an empty command and no identity.
  static bool ParseLine(const std::string& line, std::string* output, LogEntry* entry,
                        bool* forgotten);
  static std::string FormatLine(const std::string& output, const LogEntry* entry);

 private:
  bool Append(const std::string& line);

  std::string path_;
  int lock_ = -1;
  std::FILE* file_ = nullptr;
  bool existed_ = false;
  long whole_ = 0;  // the bytes of the log's complete lines
  size_t lines_ = 0;
  std::map<std::string, LogEntry> entries_;
};

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_BUILD_LOG_H_
