// One build's view of the files it depends on: each file is looked at once
// and read at most once, whatever the number of Files that reach it, as make
// and ninja take a build; what was read in an earlier build is read again
// only when the file may have changed.
#ifndef ORLIXMAKE_DEPEND_SNAPSHOT_H_
#define ORLIXMAKE_DEPEND_SNAPSHOT_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "depend/build_records.h"
#include "depend/disk.h"
#include "depend/identity_cache.h"
#include "depend/include_graph.h"
#include "depend/source_line.h"
#include "platform/os.h"

namespace orlix {

// What the decision has to say beyond its answers.
struct DependencyMessage {
  enum Kind {
    kMissing = 1,     // a quoted include found nowhere (file: where it was looked
                      // for beside its includer; other: the includer)
    kUnreadable = 2,  // a file of the include tree that exists but cannot be read
    kMacro = 3,       // an include through a macro that cannot be followed (file:
                      // the includer; other: the macro; number: the line)
    kFuture = 4,      // a file time later than the present (number: seconds ahead)
    kNotRemoved = 5,  // what a failed tool left could not be removed (number: the error)
  };
  Kind kind;
  std::string file;
  std::string other;
  int32_t number = 0;
};
using MessageSink = std::function<void(const DependencyMessage&)>;

using DirectiveList = FileDirectives;
using PathList = std::vector<std::string>;

// What the library keeps from build to build: files' directives, by path
// and identity, within a budget; the compilers' predefined macros, by the
// compiler's path, identity and options; and what each object was built
// from, its dependency file's list included. What a cache image holds
// counts as kept, read where it lies, until an entry of its own replaces
// it.
struct DependencyCache {
  static constexpr size_t kDefaultBudget = size_t{64} << 20;
  explicit DependencyCache(size_t budget = kDefaultBudget)
      : directives(budget / 2), prerequisites(budget / 2) {}
  // The image the cache was loaded from; null for none.
  std::shared_ptr<const CacheImage> image;
  IdentityCache<DirectiveList> directives;
  // Dependency files' prerequisites, for this process only: the records
  // keep each object's list from one process to the next.
  IdentityCache<PathList> prerequisites;
  // Null for a compiler that could not be asked (kept for this process
  // only, and never saved).
  std::unordered_map<std::string, std::shared_ptr<const PredefinedMacros>> predefined;
  BuildRecords records;
  // Whether anything was kept since the cache was last saved or loaded.
  bool changed = false;
  // How many times something was kept, so that an image made ahead is
  // known to hold what the cache holds.
  uint64_t version = 0;
  // Whether its host keeps it from one process to the next (it loaded or
  // saved an image): only then is an image made ahead (PrepareImage).
  bool keptByHost = false;
  // The image made ahead, and the version it was made at; none made when
  // preparedAt holds nothing (empty bytes: too large to be an image).
  std::string prepared;
  std::optional<uint64_t> preparedAt;

  // Notes that something was kept.
  void Changed() {
    changed = true;
    ++version;
  }
};

class MacroQuery;

// What a cache entry costs of the budget: its contents, and this for its
// bookkeeping.
constexpr size_t kCacheEntryCost = 128;
size_t CostOf(const std::string& path, const DirectiveList& directives);
size_t CostOf(const std::string& path, const PathList& paths);

class Snapshot {
 public:
  // How far a file time may lie ahead of the present before it is reported:
  // what clocks of one machine, and of file servers, differ by.
  static constexpr os::FileTime kClockAllowance = 2000000000;  // 2 s
  // A file changed less than this before it is read may change again
  // without its identity showing it: what is read from it is not kept.
  static constexpr os::FileTime kRacyWindow = 2000000000;

  // cache: null for a view that reads every file (the decision then gives
  // the answers a fresh scan gives). abort: a flag that stops reading and
  // walking as soon as it is set; null for none.
  Snapshot(Disk& disk, DependencyCache* cache, MessageSink sink, const std::atomic<int32_t>* abort);
  ~Snapshot();
  Snapshot(const Snapshot&) = delete;
  Snapshot& operator=(const Snapshot&) = delete;

  Disk& disk() { return disk_; }
  // The cache the snapshot keeps what it learns in; null for none. Waits
  // for a look ahead under way, which reads the records a caller may change.
  DependencyCache* cache() {
    AwaitLookAhead();
    return cache_;
  }
  // When the snapshot was made, on the clock of file times: what changed
  // after it may have changed while a tool ran.
  os::FileTime start() const { return now_; }

  // Where the compilers' predefined macros are asked for; null (the
  // default): they are not known.
  void SetMacroQuery(MacroQuery* query) { query_ = query; }
  // The macros compiler predefines with options for a source of language
  // (see PreprocessedLanguage), asked once per compiler (its path and
  // identity) and options and then kept in the cache; null when they are
  // not known. toolDirectory: where the compiler runs.
  std::shared_ptr<const PredefinedMacros> Predefined(const std::string& compiler,
                                                     const std::vector<std::string>& options,
                                                     const std::string& language,
                                                     const std::string& toolDirectory);

  // The states predefined starts a compile in, parsed once per list while
  // the snapshot lives, however many searches start from it.
  const MacroStates& StatesOf(const std::shared_ptr<const PredefinedMacros>& predefined);

  // Whether the input of the cache's records at id is as it was recorded,
  // looked at once per snapshot. Only for a snapshot with a cache.
  bool Unchanged(uint32_t id);

  // What is at path, looked at once: a path that the cache's records
  // number is looked up by its number.
  os::FileKind Stat(const std::string& path, os::FileIdentity* identity);
  // What is at the path that the cache's records number id, looked at once.
  os::FileKind StatRecorded(uint32_t id, os::FileIdentity* identity);
  // Starts looking at every object that the cache's records hold for
  // directory and at every input of those records, on a few threads of its
  // own when there are at least minimum of them and the disk allows it, and
  // returns: the caller prepares its decisions meanwhile (what reads no
  // file: commands, paths, searches). The first call that needs what the
  // records number (StatRecorded, cache, stats) looks at what the threads
  // have not yet taken beside them, waits for them, and finds what they
  // took. Stops early when the snapshot is aborted.
  static constexpr size_t kLookAheadMinimum = 512;
  // What one thread of a look ahead takes at the least: below that, the
  // thread's start costs what it saves.
  static constexpr size_t kLookAheadPerThread = 256;
  void LookAhead(const std::string& directory, size_t minimum = kLookAheadMinimum);
  // Whether path names a file that an include can find: anything but a
  // directory.
  bool IsIncludable(const std::string& path);

  // The directives of the regular file at path, read at most once; null
  // when it cannot be read.
  std::shared_ptr<const DirectiveList> Directives(const std::string& path);
  // The prerequisites of the dependency file at path; null when there is
  // none or it is not a dependency file. justWritten: a compile of this
  // build has just written it, so it is looked at and read anew.
  std::shared_ptr<const PathList> Prerequisites(const std::string& path, bool justWritten = false);

  // Reports a message once per kind and file (and line).
  void Report(const DependencyMessage& message);
  // Reports path once when its time lies ahead of the present.
  void CheckClock(const std::string& path, os::FileTime time);
  // Whether time lies so far ahead of the present that CheckClock reports it.
  bool Ahead(os::FileTime time) const { return time > now_ + kClockAllowance; }

  // Whether what is read now from a file of this identity may be kept:
  // it last changed longer than a clock tick before the snapshot began.
  bool Settled(const os::FileIdentity& identity) const;

  // Whether an abort was asked for: every answer from here on is 1.
  bool Aborted() const { return abort_ != nullptr && abort_->load() != 0; }

  // The graph of includes for search, made once per distinct search and
  // kept while the snapshot lives.
  IncludeGraph& GraphFor(const IncludeSearch& search);

  // How many times files were looked at and read, for tests.
  size_t stats() {
    AwaitLookAhead();
    return statCount_;
  }
  size_t reads() const { return readCount_; }

 private:
  struct Facts {
    os::FileKind kind = os::FileKind::kMissing;
    os::FileIdentity identity;
  };
  // The path numbers that LookAhead looks at for directory.
  std::vector<uint32_t> RecordedFor(const std::string& directory) const;
  // A look ahead under way: its threads, and the paths they take.
  struct LookingAhead;
  // Waits for the look ahead under way, if any, and keeps what it took.
  void AwaitLookAhead();
  // Reads path whole through feed; false when it cannot be read or the
  // read was cut short by an abort. identity: of what was read.
  bool ReadWhole(const std::string& path, os::FileIdentity* identity,
                 const std::function<void(const char*, size_t)>& feed);
  // What the cache's kept list holds for the regular file at path while it
  // has identity; else what make(&read) gives (null: it could not be read),
  // kept when the file it read has settled.
  template <typename List, typename Make>
  std::shared_ptr<const List> KeptOrMade(const std::string& path, const os::FileIdentity& identity,
                                         IdentityCache<List> DependencyCache::*kept, Make make);

  Disk& disk_;
  DependencyCache* cache_;
  MessageSink sink_;
  const std::atomic<int32_t>* abort_;
  os::FileTime now_;
  std::unordered_map<std::string, Facts> facts_;  // of paths the records do not number
  std::vector<uint32_t> recordedFacts_;  // by path number: one more than its place in facts, or 0
  std::vector<Facts> factsByNumber_;
  std::unordered_map<std::string, std::shared_ptr<const DirectiveList>> directives_;
  std::unordered_map<std::string, std::shared_ptr<const PathList>> prerequisites_;
  std::unordered_set<std::string> reported_;
  std::unordered_map<std::string, std::unique_ptr<IncludeGraph>> graphs_;
  MacroQuery* query_ = nullptr;
  std::unordered_map<std::string, std::shared_ptr<const PredefinedMacros>> predefined_;
  // By the list they were parsed from, which each holds on to.
  std::unordered_map<const PredefinedMacros*,
                     std::pair<std::shared_ptr<const PredefinedMacros>, MacroStates>>
      states_;
  std::vector<uint8_t> unchanged_;  // by input id: 0 not looked at, 1 unchanged, 2 changed
  size_t statCount_ = 0;
  size_t readCount_ = 0;
  // Its threads write only their own places of factsByNumber_, reserved
  // before they start, and read only the paths of the records, which
  // nothing changes before AwaitLookAhead.
  std::unique_ptr<LookingAhead> ahead_;
};

}  // namespace orlix

#endif  // ORLIXMAKE_DEPEND_SNAPSHOT_H_
