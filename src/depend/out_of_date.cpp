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

// The graph of the compile by a command whose macro options are options:
// the query's own when that command is not known.
IncludeGraph& RanGraphOf(const FileQuery& query, std::string_view options, Snapshot& snapshot) {
  if (options.empty() || query.ran == nullptr) return GraphOf(query, snapshot);
  return query.ran->GraphOf(query, options);
}

// What a record holds only for the same compile: its source, its search,
// and the dependency file it lists what it read in.
uint64_t ContextOf(const FileQuery& query, const IncludeGraph& graph) {
  return HashText(query.dependencyFile, HashText(query.sourcePath, graph.searchHash()) + 1);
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

// With a record of the object found as object: its inputs, each looked at
// once per snapshot, and whether the object is the one it was made for.
void CheckRecord(const BuildRecords::View& record, const BuildRecords& records,
                 const std::string& objectPath, const os::FileIdentity& object, Snapshot& snapshot,
                 Reason* reason) {
  const uint32_t* inputs = record.inputs();
  for (size_t i = 0; i < record.inputCount(); ++i) {
    if (snapshot.Unchanged(inputs[i])) continue;
    const RecordedInput input = records.input(inputs[i]);
    const std::string path(records.path(input.path));
    os::FileIdentity now;
    const os::FileKind kind = snapshot.StatRecorded(input.path, &now);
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
  // The newest input's path only when it has something to say.
  if (record.inputCount() != 0 &&
      (record.newest() > reason->objectTime || snapshot.Ahead(record.newest()))) {
    const std::string newest(records.path(records.input(record.newestInput()).path));
    snapshot.CheckClock(newest, record.newest());
    if (record.newest() > reason->objectTime)
      Note(reason, Reason::kNewer, newest, Origin::kRecorded, record.newest());
  }
  if (ObjectIdentity(object) != record.object())
    Note(reason, Reason::kObjectChanged, objectPath, Origin::kRecorded, object.modified);
  if (reason->kind != Reason::kCurrent) return;
  for (size_t i = 0; i < record.noteCount(); ++i) {
    const BuildRecords::Note note = record.note(i);
    snapshot.Report({static_cast<DependencyMessage::Kind>(note.kind),
                     std::string(records.path(note.file)), note.other, note.number});
  }
}

// A file read, as a record keeps it: identity is the one the build has
// seen; a file that changed while the build ran (perhaps after its
// compiler read it) is kept as no identity at all.
RecordedInput ReadInput(uint32_t path, const os::FileIdentity& identity, const Snapshot& snapshot) {
  RecordedInput input;
  input.path = path;
  input.identity = identity;
  input.identity.changed = 0;
  if (identity.changed >= snapshot.start()) input.identity = UntrustedIdentity();
  return input;
}

// The input a record keeps for node as kind, made once per build.
uint32_t InputOf(IncludeGraph& graph, uint32_t node, RecordedInput::Kind kind,
                 BuildRecords& records, const Snapshot& snapshot) {
  uint32_t& id = graph.RecordedAs(node, kind);
  if (id != IncludeGraph::kNone) return id;
  const IncludeGraph::Node& n = graph.Looked(node);
  RecordedInput input;
  if (kind == RecordedInput::kFile) {
    input = ReadInput(records.PathId(n.path), n.identity, snapshot);
  } else {
    input.path = records.PathId(n.path);
    input.kind = kind;
  }
  return id = records.InputId(input);
}

// The dependency file's prerequisites, as this process names them; none
// when there is no such file. justWritten: its compile has just ended.
std::vector<std::string> ListedBy(const FileQuery& query, Snapshot& snapshot, bool justWritten) {
  std::vector<std::string> paths;
  if (query.dependencyFile.empty()) return paths;
  std::shared_ptr<const PathList> listed =
      snapshot.Prerequisites(query.dependencyFile, justWritten);
  if (listed == nullptr) return paths;
  const std::string& toolDirectory = query.search->toolDirectory;
  paths.reserve(listed->size());
  // Where the tools run here, the names stand as they are.
  for (const std::string& name : *listed)
    paths.push_back(toolDirectory.empty() ? name : NormalizePath(JoinPath(toolDirectory, name)));
  return paths;
}

// Builds a record of what the query's object was built from, in the
// cache's records: what the scan reached and what its dependency file
// lists (written by the compile that just ended, unless adopting). False
// when an input has not settled.
bool MakeRecord(const FileQuery& query, IncludeGraph& graph, const ScanResult& scan,
                const std::vector<DependencyMessage>& notes, Snapshot& snapshot, bool adopting,
                BuildRecords::Record* made) {
  BuildRecords& records = snapshot.cache()->records;
  BuildRecords::Record& record = *made;
  // Found by what is known before the command runs.
  record.context = ContextOf(query, GraphOf(query, snapshot));
  // A compile has just written the object: it is looked at anew, past
  // what the snapshot saw before the compile.
  os::FileIdentity object;
  if (adopting) {
    snapshot.Stat(query.objectPath, &object);
  } else {
    snapshot.disk().Stat(query.objectPath, &object);
  }
  record.object = ObjectIdentity(object);
  for (const DependencyMessage& m : notes)
    record.notes.push_back({m.kind, records.PathId(m.file), m.other, m.number});
  bool settled = true;
  auto add = [&](uint32_t id, const os::FileIdentity& seen) {
    record.inputs.push_back(id);
    const RecordedInput input = records.input(id);
    if (input.kind != RecordedInput::kFile) return;
    if (!snapshot.Settled(seen)) settled = false;
    if (input.identity.modified >= record.newest) {
      record.newest = input.identity.modified;
      record.newestInput = id;
    }
  };
  auto keep = [&](uint32_t node, RecordedInput::Kind kind) {
    add(InputOf(graph, node, kind, records, snapshot), graph.node(node).identity);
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
  // What the compiler said it read: a listed file that is gone now is
  // kept as no identity, so that the object is built again. A FIFO or a
  // device has no contents that a time or an identity could tell older or
  // newer: it must only stay there.
  for (const std::string& path : ListedBy(query, snapshot, !adopting)) {
    os::FileIdentity identity;
    const os::FileKind kind = snapshot.Stat(path, &identity);
    RecordedInput input;
    if (kind == os::FileKind::kOther) {
      input.path = records.PathId(path);
      input.kind = RecordedInput::kPresent;
    } else {
      input = ReadInput(records.PathId(path), identity, snapshot);
      if (kind != os::FileKind::kRegular) input.identity = UntrustedIdentity();
    }
    add(records.InputId(input), identity);
  }
  std::sort(record.inputs.begin(), record.inputs.end());
  record.inputs.erase(std::unique(record.inputs.begin(), record.inputs.end()), record.inputs.end());
  return settled;
}

// Keeps what the query's object was built from. adopting: the object was
// found current, not built; then only inputs that have settled are taken,
// since one changed within a clock tick of now may change again without
// its identity showing it.
// ranOptions: of the command that built it, "" for none.
void KeepRecord(const FileQuery& query, IncludeGraph& graph, const ScanResult& scan,
                const std::vector<DependencyMessage>& notes, Snapshot& snapshot, bool adopting,
                const std::string& ranOptions) {
  BuildRecords::Record record;
  if (!MakeRecord(query, graph, scan, notes, snapshot, adopting, &record) && adopting) return;
  record.command = ranOptions;
  DependencyCache* cache = snapshot.cache();
  cache->records.KeepAlone(query.directory, query.objectPath, std::move(record));
  cache->Changed();
}

void CheckDependencyFile(const FileQuery& query, Snapshot& snapshot, Reason* reason) {
  for (const std::string& path : ListedBy(query, snapshot, false)) {
    os::FileIdentity identity;
    const os::FileKind kind = snapshot.Stat(path, &identity);
    if (kind == os::FileKind::kMissing) {
      Note(reason, Reason::kGone, path, Origin::kDependencyFile, 0);
      continue;
    }
    if (kind == os::FileKind::kOther) continue;  // a FIFO or a device: no time to compare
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
  BuildRecords::View record;
  if (cache != nullptr && cache->records.Find(query.directory, query.objectPath, &record) &&
      record.context() == ContextOf(query, graph)) {
    // The record holds what the dependency file lists too: a current
    // object neither looks at nor reads it.
    CheckRecord(record, cache->records, query.objectPath, object, snapshot, reason);
    if (reason->kind != Reason::kCurrent) {
      // Out of date: the scan says which file, as it found it, and what it
      // cannot follow; only what the times cannot see is the record's own.
      // The compile's own macros decide its conditionals.
      Reason recorded = *reason;
      reason->kind = Reason::kCurrent;
      WalkIncludes(query, RanGraphOf(query, record.command(), snapshot), snapshot, reason, &scan,
                   &notes);
      CheckDependencyFile(query, snapshot, reason);
      if (reason->kind == Reason::kCurrent) *reason = recorded;
    }
  } else {
    WalkIncludes(query, graph, snapshot, reason, &scan, &notes);
    CheckDependencyFile(query, snapshot, reason);
    scanned = true;
  }
  // Current by the times alone: from here on, what it was built from is
  // what is there now, so that a later change the times cannot see is seen.
  if (scanned && reason->kind == Reason::kCurrent && cache != nullptr && !snapshot.Aborted())
    KeepRecord(query, graph, scan, notes, snapshot, true, std::string());
  if (snapshot.Aborted()) reason->kind = Reason::kAborted;
  return reason->kind != Reason::kCurrent;
}

bool RecordCompile(const FileQuery& query, Snapshot& snapshot, const std::string& ranOptions) {
  if (snapshot.cache() == nullptr || snapshot.Aborted()) return false;
  IncludeGraph& graph = RanGraphOf(query, ranOptions, snapshot);
  ScanResult scan;
  std::vector<DependencyMessage> notes;
  ScanSource(
      graph, query.sourcePath, [&](const DependencyMessage& m) { notes.push_back(m); }, &scan);
  if (snapshot.Aborted()) return false;
  KeepRecord(query, graph, scan, notes, snapshot, false, ranOptions);
  return true;
}

void RecordReportedObject(const std::string& directory, const std::string& objectPath,
                          Snapshot& snapshot) {
  DependencyCache* cache = snapshot.cache();
  os::FileIdentity object;
  if (cache == nullptr) return;
  snapshot.disk().Stat(objectPath, &object);
  if (cache->records.SetObject(directory, objectPath, object)) cache->Changed();
}

}  // namespace orlix
