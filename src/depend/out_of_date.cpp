#include "depend/out_of_date.h"

#include <vector>

#include "depend/paths.h"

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

// Walks everything the source reaches; every file is looked at, also after
// a newer one was found, so that every file that cannot be read is
// reported.
void WalkIncludes(const FileQuery& query, Snapshot& snapshot, Reason* reason) {
  IncludeGraph& graph = query.graph != nullptr ? *query.graph : snapshot.GraphFor(*query.search);
  IncludeGraph::Walk walk(graph, graph.Roots(query.sourcePath));
  for (uint32_t index; walk.Next(&index);) {
    if (snapshot.Aborted()) return;
    const IncludeGraph::Node& node = graph.Expanded(index);
    if (node.opened && node.time > reason->objectTime)
      Note(reason, Reason::kNewer, node.path, node.origin, node.time);
    walk.Push(node.children);
  }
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

  WalkIncludes(query, snapshot, reason);
  CheckDependencyFile(query, snapshot, reason);
  if (snapshot.Aborted()) reason->kind = Reason::kAborted;
  return reason->kind != Reason::kCurrent;
}

}  // namespace orlix
