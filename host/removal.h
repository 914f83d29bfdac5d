// Which files orlixmake may remove: only what this project makes (its
// Files' objects and dependency files, its links' outputs, as the project
// says them now), and only inside the project's directory or its build
// directory, as the system resolves the path, so that no symbolic link and
// no "../" leads a removal elsewhere. Nothing else is ever removed: a
// failed step's output, clean and a stale archive all pass through here.
#ifndef ORLIXMAKE_HOST_REMOVAL_H_
#define ORLIXMAKE_HOST_REMOVAL_H_

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "host/path_names.h"

namespace orlix {

// The directory that the system reaches through dir (absolute), every
// symbolic link followed (ResolveDirectory); false when there is none.
using DirectoryResolver = std::function<bool(const std::string& dir, std::string* resolved)>;

enum class RemovalVerdict {
  kRemovable,    // an output of this project, inside its trees
  kNotAnOutput,  // nothing of this project names it
  kOutside,      // it resolves outside the project's trees
  kAbsent,       // its directory does not exist: nothing to remove
};

class Removals {
 public:
  // roots: the directories (absolute, resolved) inside which files may be
  // removed; base: the absolute directory that relative paths start from.
  Removals(std::vector<std::string> roots, std::string base,
           DirectoryResolver resolve = ResolveDirectory);

  // Says that the project makes path (relative to base, or absolute).
  void AddOutput(const std::string& path);

  // What may be done to path; *where, when not null, is where it resolves
  // to (its directory resolved, its name as it is).
  RemovalVerdict Judge(const std::string& path, std::string* where = nullptr) const;

  // Removes path when it is removable and a regular file (never a link, a
  // directory or anything else); true when it was removed. *why, when not
  // null, says why it stays otherwise ("" when there was nothing).
  bool Remove(const std::string& path, std::string* why = nullptr) const;

 private:
  std::string Absolute(const std::string& path) const;

  std::vector<std::string> roots_;
  std::string base_;
  DirectoryResolver resolve_;
  std::unordered_set<std::string> outputs_;  // absolute, normalized, as PathKey gives them
};

// Why a verdict keeps a file, in words: "not made by this project".
std::string DescribeKept(RemovalVerdict verdict);

// Removes the regular file name in the directory dir (both as the system
// resolved them), never following a link.
enum class Removed { kRemoved, kMissing, kKept /* no regular file, or it cannot be removed */ };
Removed RemoveRegularFile(const std::string& dir, const std::string& name);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_REMOVAL_H_
