/*
 * Joins a record of outputs with a test of place: AddOutput stores each path under a key, and
 * Judge looks that key up before it resolves the directory and compares it with the roots. Outputs
 * must be added first, since an unrecorded path is refused. Remove then deletes at the resolved
 * place Judge reports, not at the path it was given.
 */
#include "host/removal.h"

#include <utility>

#include "depend/paths.h"
#include "host/path_names.h"

namespace orlix {

Removals::Removals(std::vector<std::string> roots, std::string base, DirectoryResolver resolve)
    : roots_(std::move(roots)), base_(std::move(base)), resolve_(std::move(resolve)) {
  // Judge compares these with a normalized directory, so both sides need the same form.
  for (std::string& root : roots_) root = NormalizePath(root);
}

std::string Removals::Absolute(const std::string& path) const {
  return NormalizePath(JoinPath(base_, path));
}

void Removals::AddOutput(const std::string& path) { outputs_.insert(PathKey(Absolute(path))); }

RemovalVerdict Removals::Judge(const std::string& path, std::string* where) const {
  const std::string absolute = Absolute(path);
  const std::string dir = DirectoryOf(absolute);
  const std::string name = absolute.substr(dir.size());
  if (name.empty() || name == ".." || outputs_.count(PathKey(absolute)) == 0)
    return RemovalVerdict::kNotAnOutput;
  std::string resolved;
  if (!resolve_(dir, &resolved)) return RemovalVerdict::kAbsent;
  resolved = NormalizePath(resolved);
  // Only the directory is resolved, so a link in the last place keeps its own name. The two
  // earlier returns leave *where untouched.
  if (where != nullptr) *where = JoinPath(resolved, name);
  for (const std::string& root : roots_) {
    if (IsInside(resolved, root)) return RemovalVerdict::kRemovable;
  }
  return RemovalVerdict::kOutside;
}

bool Removals::Remove(const std::string& path, std::string* why) const {
  std::string where;
  const RemovalVerdict verdict = Judge(path, &where);
  if (why != nullptr) *why = DescribeKept(verdict);
  if (verdict != RemovalVerdict::kRemovable) return false;
  const std::string dir = DirectoryOf(where);
  const Removed removed = RemoveRegularFile(dir, where.substr(dir.size()));
  // For kMissing, *why stays "", as DescribeKept gave it for kRemovable, though the result is
  // false.
  if (removed == Removed::kKept && why != nullptr)
    *why = "not a regular file that orlixmake can remove";
  return removed == Removed::kRemoved;
}

std::string DescribeKept(RemovalVerdict verdict) {
  switch (verdict) {
    case RemovalVerdict::kNotAnOutput:
      return "not made by this project";
    case RemovalVerdict::kOutside:
      return "outside the project's directory";
    default:
      return "";
  }
}

}  // namespace orlix
