// Whether a File must be compiled, and why.
#ifndef ORLIXMAKE_DEPEND_OUT_OF_DATE_H_
#define ORLIXMAKE_DEPEND_OUT_OF_DATE_H_

#include <string>
#include <string_view>

#include "depend/include_graph.h"
#include "depend/snapshot.h"
#include "platform/os.h"

namespace orlix {

struct FileQuery;

// The searches of the commands that ran: a command may define macros that
// the one composed does not, which decide the conditionals of its compile.
class RanSearches {
 public:
  virtual ~RanSearches() = default;
  // The graph of query's search as a command whose macro options (what a
  // record keeps of it) are options gives it: the directories of the
  // query's search, that command's macros. Made once per options.
  virtual IncludeGraph& GraphOf(const FileQuery& query, std::string_view options) = 0;
};

// One File's compile, with its paths named as this process opens them.
struct FileQuery {
  std::string objectPath;
  std::string sourcePath;
  // The compiler's dependency file beside the object; "" for none.
  std::string dependencyFile;
  // Where its compiler looks for headers.
  const IncludeSearch* search = nullptr;
  // The snapshot's graph for that search, when the caller has it already;
  // null: looked up.
  IncludeGraph* graph = nullptr;
  // The directory the paths are relative to, as this process names it:
  // with the object's path, it names the object's record.
  std::string directory;
  // Where the search of a command that ran is found; null: the query's
  // search stands for every command.
  RanSearches* ran = nullptr;
};

// Why the decision answered as it did.
struct Reason {
  enum Kind {
    kCurrent,  // nothing is newer than the object
    kObjectMissing,
    kObjectUnreadable,  // it exists, but is no file with a time (a directory)
    kNewer,             // path (found as origin says) is newer than the object
    kGone,              // the dependency file lists path, or the object was built from
                        // it, and it is no longer there
    kAborted,           // an abort was asked for: the answer means nothing
    kLink,              // the project root, which is always linked
    kNotCompiled,       // no File of a compiled type
    kReplaced,          // path has another identity than when the object was built
    kShadowed,          // a header may now shadow another, or no longer: path is a
                        // search directory changed since the object was built, or
                        // a file where the compile found none
    kUntrusted,         // the object is what a failed tool left and could not be removed
    kObjectChanged,     // the object is not the one its record was made for: built or
                        // changed since by what left no record
    kRebuild,           // a rebuild was asked for: every File runs
  };
  Kind kind = kCurrent;
  std::string path;
  Origin origin = Origin::kSource;
  os::FileTime fileTime = 0;
  os::FileTime objectTime = 0;
};

// True when the object is missing or no file, or when what it was built
// from changed, or when a file that the dependency file lists is strictly
// newer than the object, or listed and gone. reason: the first of these
// found.
//
// What it was built from: where the cache holds a record of the object's
// last successful compile of the same source, search and dependency file
// (RecordCompile), the recorded inputs, which hold what the dependency file
// listed, so that it is neither looked at nor read while the object is
// current: out of date when one has another identity now
// (newer: kNewer; else kReplaced), is gone, or a file now stands where a
// header was looked for and not found (kShadowed), or when one is newer
// than the object; and when the object is not the one the record was made
// for (kObjectChanged), since the record then says nothing of what it was
// built from. Without a record, the times: out of date when the
// source or a file it reaches through include directives (resolved along
// the query's search, conditions evaluated) is strictly newer than the
// object, or when a search directory that comes before where a header was
// found (or where it was looked for in vain) changed after the object
// (kShadowed); an object that the times find current is recorded then as
// built from what is there now. Conditionals are decided, with a record of
// a compile (not of an object found current), by the macros of the command
// that ran it; else by the query's search, whose command may define more
// (IncludeSearch::commandMayDefine).
//
// Files that cannot be read count as not newer, and are reported once per
// snapshot; so are file times ahead of the present. After an abort: true,
// at once.
bool DecideFile(const FileQuery& query, Snapshot& snapshot, Reason* reason);

// Records, in the snapshot's cache, what the query's object was built
// from, after its compile succeeded, by a command whose macro options are
// ranOptions (MacroOptionsOf; "" when that command is not known, and then
// the query's search stands for it): every file the scan reaches and the
// dependency file lists (read anew, as the compile has just written it),
// with its identity (one that changed after the snapshot began, or is
// listed and gone, is kept as no identity at all, so that the object is
// compiled again), every place a header was looked for in vain, and what
// the scan had to say; and the object as it is then. Whether a record was
// kept (not without a cache, nor after an abort).
bool RecordCompile(const FileQuery& query, Snapshot& snapshot, const std::string& ranOptions);

// Takes the object at objectPath, as it is now, into the record that
// RecordCompile kept for it and directory: a host may set the object's
// time when it hears of the compile, and the record describes the object
// as it is left then. Nothing without such a record.
void RecordReportedObject(const std::string& directory, const std::string& objectPath,
                          Snapshot& snapshot);

}  // namespace orlix

#endif  // ORLIXMAKE_DEPEND_OUT_OF_DATE_H_
