#include "depend/out_of_date.h"

#include <algorithm>
#include <vector>

#include "depend/paths.h"
#include "depend/source_scan.h"

namespace orlix {

namespace {

// Records the first reason found.
void Note(Reason* reason, Reason::Kind kind, const std::string& path, Origin origin,
          os::FileTime time) {
  if (reason->kind != Reason::kCurrent) return;
  reason->kind = kind;
  reason->path = path;
  reason->origin = origin;
  reason->fileTime = time;
}

IncludeGraph& GraphOf(const FileQuery& query, Snapshot& snapshot) {
  return query.graph != nullptr ? *query.graph : snapshot.GraphFor(*query.search);
}

std::string RecordKey(const FileQuery& query) { return query.directory + '\0' + query.objectPath; }

// What a record holds only for the same compile.
uint64_t ContextOf(const FileQuery& query, const IncludeGraph& graph) {
  return HashText(query.sourcePath, graph.searchHash());
}

// The directory of path without its last separator; "." for none.
std::string ParentOf(const std::string& path) {
  std::string dir = DirectoryOf(path);
  if (dir.size() > 1 && os::IsDirSeparator(dir.back())) dir.pop_back();
  return dir.empty() ? std::string(".") : dir;
}

// The directory whose time changes when a file is made at path: the
// deepest one of its directories that is there.
std::string WatchedDirectory(const std::string& path, Snapshot& snapshot) {
  std::string dir = ParentOf(path);
  os::FileIdentity identity;
  while (snapshot.Stat(dir, &identity) == os::FileKind::kMissing && dir != "." &&
         !os::IsDirSeparator(dir.back()) && !DirectoryOf(dir).empty())
    dir = ParentOf(dir);
  return dir;
}

os::FileTime DirectoryTime(const std::string& dir, Snapshot& snapshot) {
  os::FileIdentity identity;
  return snapshot.Stat(dir, &identity) == os::FileKind::kDirectory ? identity.modified : 0;
}

// Without a record: whether a file made, removed or renamed since the
// object in one of the command's search directories may have changed what
// the resolution finds. The includer's own directory is left to records:
// editors and tools make and remove files beside sources all the time.
void CheckShadowing(const IncludeGraph::Resolution& r, IncludeGraph& graph,
                    const std::string& objectDirectory, Snapshot& snapshot, Reason* reason) {
  // The object's own directory changes with every compile that writes it.
  for (uint32_t absent : r.absent) {
    const std::string dir = WatchedDirectory(graph.node(absent).path, snapshot);
    const os::FileTime time = DirectoryTime(dir, snapshot);
    if (dir != objectDirectory && time > reason->objectTime)
      Note(reason, Reason::kShadowed, dir, Origin::kSearchPath, time);
  }
}

// Without a record: everything the source reaches, looked at; every file,
// also after a newer one was found, so that every file that cannot be read
// is reported.
void WalkIncludes(const FileQuery& query, IncludeGraph& graph, Snapshot& snapshot, Reason* reason,
                  ScanResult* scanned, std::vector<DependencyMessage>* notes) {
  ScanResult& scan = *scanned;
  ScanSource(
      graph, query.sourcePath,
      [&](const DependencyMessage& m) {
        snapshot.Report(m);
        notes->push_back(m);
      },
      &scan);
  for (uint32_t index : scan.files) {
    const IncludeGraph::Node& node = graph.node(index);
    if (node.opened && node.identity.modified > reason->objectTime)
      Note(reason, Reason::kNewer, node.path, node.origin, node.identity.modified);
  }
  const std::string objectDirectory = ParentOf(query.objectPath);
  for (const IncludeGraph::Resolution* r : scan.resolutions)
    CheckShadowing(*r, graph, objectDirectory, snapshot, reason);
}

// With a record: its inputs, each looked at once per snapshot.
void CheckRecord(const BuildRecords::Record& record, BuildRecords& records, Snapshot& snapshot,
                 Reason* reason) {
  for (uint32_t id : record.inputs) {
    if (snapshot.Unchanged(records, id)) continue;
    const RecordedInput& input = records.input(id);
    const std::string& path = records.path(input.path);
    os::FileIdentity now;
    const os::FileKind kind = snapshot.Stat(path, &now);
    if (input.kind == RecordedInput::kAbsent) {
      Note(reason, Reason::kShadowed, path, Origin::kRecorded, now.modified);
    } else if (kind == os::FileKind::kMissing || input.kind == RecordedInput::kPresent) {
      Note(reason, Reason::kGone, path, Origin::kRecorded, 0);
    } else {
      Note(reason, now.modified > reason->objectTime ? Reason::kNewer : Reason::kReplaced, path,
           Origin::kRecorded, now.modified);
    }
    break;
  }
  if (!record.inputs.empty()) {
    const std::string& newest = records.path(records.input(record.newestInput).path);
    snapshot.CheckClock(newest, record.newest);
    if (record.newest > reason->objectTime)
      Note(reason, Reason::kNewer, newest, Origin::kRecorded, record.newest);
  }
  if (reason->kind != Reason::kCurrent) return;
  for (const BuildRecords::Record::Note& note : record.notes) {
    snapshot.Report({static_cast<DependencyMessage::Kind>(note.kind), records.path(note.file),
                     note.other, note.number});
  }
}

// The input a record keeps for node as kind, made once per build.
uint32_t InputOf(IncludeGraph& graph, uint32_t node, RecordedInput::Kind kind,
                 BuildRecords& records, const Snapshot& snapshot) {
  uint32_t& id = graph.RecordedAs(node, kind);
  if (id != IncludeGraph::kNone) return id;
  const IncludeGraph::Node& n = graph.Looked(node);
  RecordedInput input;
  input.path = records.PathId(n.path);
  input.kind = kind;
  if (kind == RecordedInput::kFile) {
    input.identity = n.identity;
    input.identity.changed = 0;
    // Changed while the build ran: perhaps after its compiler read it.
    if (n.identity.changed >= snapshot.start()) input.identity = UntrustedIdentity();
  }
  return id = records.InputId(input);
}

// Keeps what the scan reached as what the query's object was built from.
// adopting: the object was found current, not built; then only inputs that
// have settled are taken, since one changed within a clock tick of now may
// change again without its identity showing it.
void KeepRecord(const FileQuery& query, IncludeGraph& graph, const ScanResult& scan,
                const std::vector<DependencyMessage>& notes, Snapshot& snapshot, bool adopting) {
  DependencyCache* cache = snapshot.cache();
  BuildRecords& records = cache->records;
  BuildRecords::Record record;
  record.context = ContextOf(query, graph);
  for (const DependencyMessage& m : notes)
    record.notes.push_back({m.kind, records.PathId(m.file), m.other, m.number});
  bool settled = true;
  auto keep = [&](uint32_t node, RecordedInput::Kind kind) {
    const uint32_t id = InputOf(graph, node, kind, records, snapshot);
    record.inputs.push_back(id);
    if (kind != RecordedInput::kFile) return;
    if (!snapshot.Settled(graph.node(node).identity)) settled = false;
    const os::FileTime modified = records.input(id).identity.modified;
    if (modified >= record.newest) {
      record.newest = modified;
      record.newestInput = id;
    }
  };
  for (uint32_t node : scan.files) {
    const os::FileKind kind = graph.Looked(node).kind;
    keep(node, kind == os::FileKind::kRegular ? RecordedInput::kFile
               : kind == os::FileKind::kOther ? RecordedInput::kPresent
                                              : RecordedInput::kAbsent);
  }
  for (const IncludeGraph::Resolution* r : scan.resolutions) {
    for (uint32_t absent : r->absent) keep(absent, RecordedInput::kAbsent);
    if (r->beside != IncludeGraph::kNone && r->beside != r->found)
      keep(r->beside, RecordedInput::kAbsent);
  }
  for (uint32_t node : scan.probed) keep(node, RecordedInput::kPresent);
  if (adopting && !settled) return;
  std::sort(record.inputs.begin(), record.inputs.end());
  record.inputs.erase(std::unique(record.inputs.begin(), record.inputs.end()), record.inputs.end());
  records.Keep(RecordKey(query), std::move(record));
  cache->changed = true;
}

void CheckDependencyFile(const FileQuery& query, Snapshot& snapshot, Reason* reason) {
  if (query.dependencyFile.empty()) return;
  std::shared_ptr<const PathList> listed = snapshot.Prerequisites(query.dependencyFile);
  if (listed == nullptr) return;
  const std::string& toolDirectory = query.search->toolDirectory;
  for (const std::string& name : *listed) {
    // Where the tools run here, the names stand as they are.
    const std::string path =
        toolDirectory.empty() ? name : NormalizePath(JoinPath(toolDirectory, name));
    os::FileIdentity identity;
    if (snapshot.Stat(path, &identity) == os::FileKind::kMissing) {
      Note(reason, Reason::kGone, path, Origin::kDependencyFile, 0);
      continue;
    }
    snapshot.CheckClock(path, identity.modified);
    if (identity.modified > reason->objectTime)
      Note(reason, Reason::kNewer, path, Origin::kDependencyFile, identity.modified);
  }
}

}  // namespace

bool DecideFile(const FileQuery& query, Snapshot& snapshot, Reason* reason) {
  *reason = Reason();
  if (snapshot.Aborted()) {
    reason->kind = Reason::kAborted;
    return true;
  }
  os::FileIdentity object;
  os::FileKind kind = snapshot.Stat(query.objectPath, &object);
  // A directory search may find what a look at the path does not (a
  // wildcard in the name, on Windows); a missing object is compiled
  // without reading anything.
  if (kind == os::FileKind::kMissing && !snapshot.disk().Exists(query.objectPath)) {
    reason->kind = Reason::kObjectMissing;
    return true;
  }
  if (kind != os::FileKind::kRegular) {
    reason->kind = Reason::kObjectUnreadable;
    return true;
  }
  reason->objectTime = object.modified;
  snapshot.CheckClock(query.objectPath, object.modified);

  IncludeGraph& graph = GraphOf(query, snapshot);
  DependencyCache* cache = snapshot.cache();
  ScanResult scan;
  std::vector<DependencyMessage> notes;
  bool scanned = false;
  const BuildRecords::Record* record =
      cache != nullptr ? cache->records.Find(RecordKey(query)) : nullptr;
  if (record != nullptr && record->context == ContextOf(query, graph)) {
    CheckRecord(*record, cache->records, snapshot, reason);
    if (reason->kind != Reason::kCurrent) {
      // Out of date: the scan says which file, as it found it, and what it
      // cannot follow; only what the times cannot see is the record's own.
      Reason recorded = *reason;
      reason->kind = Reason::kCurrent;
      WalkIncludes(query, graph, snapshot, reason, &scan, &notes);
      CheckDependencyFile(query, snapshot, reason);
      if (reason->kind == Reason::kCurrent) *reason = recorded;
    } else {
      CheckDependencyFile(query, snapshot, reason);
    }
  } else {
    WalkIncludes(query, graph, snapshot, reason, &scan, &notes);
    CheckDependencyFile(query, snapshot, reason);
    scanned = true;
  }
  // Current by the times alone: from here on, what it was built from is
  // what is there now, so that a later change the times cannot see is seen.
  if (scanned && reason->kind == Reason::kCurrent && cache != nullptr && !snapshot.Aborted())
    KeepRecord(query, graph, scan, notes, snapshot, true);
  if (snapshot.Aborted()) reason->kind = Reason::kAborted;
  return reason->kind != Reason::kCurrent;
}

void RecordCompile(const FileQuery& query, Snapshot& snapshot) {
  if (snapshot.cache() == nullptr || snapshot.Aborted()) return;
  IncludeGraph& graph = GraphOf(query, snapshot);
  ScanResult scan;
  std::vector<DependencyMessage> notes;
  ScanSource(
      graph, query.sourcePath, [&](const DependencyMessage& m) { notes.push_back(m); }, &scan);
  if (!snapshot.Aborted()) KeepRecord(query, graph, scan, notes, snapshot, false);
}

}  // namespace orlix
