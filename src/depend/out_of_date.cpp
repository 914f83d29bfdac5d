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
  IncludeGraph& graph = snapshot.GraphFor(query.search);
  std::vector<uint32_t> pending = graph.Roots(query.sourcePath);
  std::vector<bool> seen;
  while (!pending.empty()) {
    if (snapshot.Aborted()) return;
    uint32_t index = pending.back();
    pending.pop_back();
    if (index >= seen.size()) seen.resize(graph.size(), false);
    if (seen[index]) continue;
    seen[index] = true;
    const IncludeGraph::Node& node = graph.Expanded(index);
    if (node.opened && node.time > reason->objectTime)
      Note(reason, Reason::kNewer, node.path, node.origin, node.time);
    pending.insert(pending.end(), node.children.rbegin(), node.children.rend());
  }
}

void CheckDependencyFile(const FileQuery& query, Snapshot& snapshot, Reason* reason) {
  if (query.dependencyFile.empty()) return;
  std::shared_ptr<const PathList> listed = snapshot.Prerequisites(query.dependencyFile);
  if (listed == nullptr) return;
  for (const std::string& name : *listed) {
    std::string path = NormalizePath(JoinPath(query.search.toolDirectory, name));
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
