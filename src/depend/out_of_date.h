// Whether a File must be compiled, and why.
#ifndef ORLIXMAKE_DEPEND_OUT_OF_DATE_H_
#define ORLIXMAKE_DEPEND_OUT_OF_DATE_H_

#include <string>

#include "depend/include_graph.h"
#include "depend/snapshot.h"
#include "platform/os.h"

namespace orlix {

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
};

// Why the decision answered as it did.
struct Reason {
  enum Kind {
    kCurrent,  // nothing is newer than the object
    kObjectMissing,
    kObjectUnreadable,  // it exists, but is no file with a time (a directory)
    kNewer,             // path (found as origin says) is newer than the object
    kGone,              // the dependency file lists path, which is no longer there
    kAborted,           // an abort was asked for: the answer means nothing
    kLink,              // the project root, which is always linked
    kNotCompiled,       // no File of a compiled type
    kUntrusted,         // the object is what a failed tool left and could not be removed
  };
  Kind kind = kCurrent;
  std::string path;
  Origin origin = Origin::kSource;
  os::FileTime fileTime = 0;
  os::FileTime objectTime = 0;
};

// True when the object is missing or no file, or when the source, a file
// that the source reaches through include directives (resolved along the
// query's search), or a file that the dependency file lists is strictly
// newer than the object, or listed and gone. reason: the first of these
// found, in that order. Files that cannot be read count as not newer, and
// are reported once per snapshot; so are file times ahead of the present.
// After an abort: true, at once.
bool DecideFile(const FileQuery& query, Snapshot& snapshot, Reason* reason);

}  // namespace orlix

#endif  // ORLIXMAKE_DEPEND_OUT_OF_DATE_H_
