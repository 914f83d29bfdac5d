/*
 * Finds the files a pattern matches by walking the directory tree one pattern component at a time.
 * FindSources cuts the pattern with Components, refuses one that could leave the root, and gives
 * the rest to a Walk, whose From pairs a directory with the index of the component to match in it.
 * A directory is listed only where the component has a wildcard; otherwise the one name is asked
 * for. The paths found are sorted, freed of duplicates and held against the excludes by
 * PathMatches, which applies the component rules to text without touching the disk.
 */
#include "host/source_glob.h"

#include <algorithm>

#include "host/system_error.h"
#include "platform/os.h"

namespace orlix {

namespace {

const char kAnyDirectories[] = "**";

// ".." is kept as a component, for FindSources to refuse. A trailing "/" adds nothing: "src/"
// gives just "src", as the empty rest is dropped.
std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  size_t begin = 0;
  while (begin <= path.size()) {
    size_t end = path.find('/', begin);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(begin, end - begin);
    // "a//b" and "./a" name "a/b" and "a"; "**/**" is "**".
    if (!part.empty() && part != "." &&
        !(part == kAnyDirectories && !parts.empty() && parts.back() == kAnyDirectories))
      parts.push_back(part);
    begin = end + 1;
  }
  return parts;
}

bool HasWildcard(const std::string& component) {
  return component.find_first_of("*?") != std::string::npos;
}

// Whether name matches one component of a pattern, "*" and "?" in it.
bool NameMatches(const std::string& pattern, const std::string& name) {
  if (!name.empty() && name[0] == '.' && (pattern.empty() || pattern[0] != '.')) return false;
  // On a mismatch only the last "*" is widened. "*.c" on "a.c.c" first takes "a" and runs out of
  // pattern at the second "."; the "*" then grows to "a.c", and the rest matches.
  size_t p = 0, n = 0, starP = std::string::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string::npos) {
      p = starP + 1;  // the last "*" takes one more character
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool ComponentsMatch(const std::vector<std::string>& pattern, size_t p,
                     const std::vector<std::string>& path, size_t n) {
  if (p == pattern.size()) return n == path.size();
  if (pattern[p] == kAnyDirectories) {
    for (size_t skip = n; skip <= path.size(); ++skip) {
      if (skip > n && path[skip - 1][0] == '.') break;  // hidden directories are not walked
      if (ComponentsMatch(pattern, p + 1, path, skip)) return true;
    }
    return false;
  }
  return n < path.size() && NameMatches(pattern[p], path[n]) &&
         ComponentsMatch(pattern, p + 1, path, n + 1);
}

// Walks the directories that the components of a pattern can reach.
class Walk {
 public:
  Walk(const std::string& root, const std::vector<std::string>& components,
       std::vector<DirectoryRead>* looked)
      : root_(root), components_(components), looked_(looked) {}

  // dir is empty for the root or ends in "/", so names are simply appended. at must be a valid
  // index, which holds as the walk goes deeper only from a component that is not the last.
  void From(const std::string& dir, size_t at) {
    if (looked_ != nullptr) {
      looked_->push_back({root_ + dir, {}});
      os::StatPath(root_ + dir, &looked_->back().identity);
    }
    const std::string& component = components_[at];
    const bool last = at + 1 == components_.size();
    std::vector<os::DirectoryEntry> entries;
    if (component == kAnyDirectories) {
      if (!last) From(dir, at + 1);
      if (!List(dir, &entries)) return;
      for (const os::DirectoryEntry& e : entries) {
        // Links to directories are not walked, so that a loop of them ends.
        if (e.name[0] == '.' || e.link) continue;
        if (e.kind == os::FileKind::kDirectory) From(dir + e.name + "/", at);
        if (last && e.kind == os::FileKind::kRegular) found.push_back(dir + e.name);
      }
    } else if (!HasWildcard(component)) {
      os::FileIdentity ignored;
      const os::FileKind kind = os::StatPath(root_ + dir + component, &ignored);
      if (kind == os::FileKind::kMissing && Failed(dir)) return;
      Take(dir, {component, kind, false}, at, last);
    } else {
      if (!List(dir, &entries)) return;
      for (const os::DirectoryEntry& e : entries) {
        if (NameMatches(component, e.name)) Take(dir, e, at, last);
      }
    }
  }

  std::vector<std::string> found;
  // The first directory that could not be read, and the system's reason:
  // what the walk found then is not all that matches.
  std::string failure;

 private:
  // Lists the directory dir, which is there unless it went meanwhile:
  // false when it could not be listed.
  bool List(const std::string& dir, std::vector<os::DirectoryEntry>* entries) {
    if (os::ListDirectory(root_ + dir, entries)) return true;
    Failed(dir);
    return false;
  }

  // Whether a look into dir that found nothing failed for another reason
  // than that nothing is there; failure says so.
  bool Failed(const std::string& dir) {
    // Reads the error that the failed look left, so no other system call may come between the two.
    const int error = LastSystemError();
    if (IsMissingError(error)) return false;
    // The message drops the trailing "/" of dir: "src/net/" is shown as "src/net", and the root as
    // ".".
    if (failure.empty())
      failure = "cannot read the directory " + (dir.empty() ? "." : dir.substr(0, dir.size() - 1)) +
                ": " + SystemErrorText(error);
    return true;
  }

  // Each directory entered here uses up a component, so the walk ends even through a link; only
  // "**" has to leave links out.
  void Take(const std::string& dir, const os::DirectoryEntry& entry, size_t at, bool last) {
    if (last && entry.kind == os::FileKind::kRegular) {
      found.push_back(dir + entry.name);
    } else if (!last && entry.kind == os::FileKind::kDirectory) {
      From(dir + entry.name + "/", at + 1);
    }
  }

  // References, not copies: the root and the components must outlive the walk.
  const std::string& root_;
  const std::vector<std::string>& components_;
  std::vector<DirectoryRead>* looked_;
};

}  // namespace

bool PathMatches(const std::string& pattern, const std::string& path) {
  return ComponentsMatch(Components(pattern), 0, Components(path), 0);
}

std::vector<std::string> SplitPatterns(const std::string& text) {
  std::vector<std::string> patterns;
  const char kSeparators[] = "; \t\r\n";
  for (size_t begin = text.find_first_not_of(kSeparators); begin != std::string::npos;) {
    // The last pattern has no separator after it; min turns npos into the end of text, and the
    // next search then ends the loop.
    const size_t end = std::min(text.find_first_of(kSeparators, begin), text.size());
    patterns.push_back(text.substr(begin, end - begin));
    begin = text.find_first_not_of(kSeparators, end);
  }
  return patterns;
}

bool FindSources(const std::string& root, const std::string& pattern,
                 const std::vector<std::string>& excludes, std::vector<GlobMatch>* found,
                 std::string* error, std::vector<DirectoryRead>* looked) {
  std::string path = pattern;
  // Comes before the checks, so that "..\a.c" is refused just as "../a.c" is.
  std::replace(path.begin(), path.end(), '\\', '/');
  const std::vector<std::string> components = Components(path);
  if (path.empty() || path[0] == '/' || (path.size() > 1 && path[1] == ':') ||
      std::find(components.begin(), components.end(), "..") != components.end()) {
    *error = "the pattern " + pattern + " reaches outside the project's directory";
    return false;
  }
  // Reached by a pattern such as "./", whose parts are all dropped; From needs at least one
  // component.
  if (components.empty()) {
    *error = "the pattern " + pattern + " names no file";
    return false;
  }
  size_t fixed = 0;  // the components without a wildcard, before the first with one
  while (fixed + 1 < components.size() && !HasWildcard(components[fixed]) &&
         components[fixed] != kAnyDirectories)
    ++fixed;
  std::string base;
  for (size_t i = 0; i < fixed; ++i) base += components[i] + "/";

  Walk walk(root, components, looked);
  walk.From("", 0);
  if (!walk.failure.empty()) {
    *error = "the pattern " + pattern + " " + walk.failure;
    return false;
  }
  std::vector<std::string>& paths = walk.found;
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  found->clear();
  for (const std::string& source : paths) {
    if (std::any_of(excludes.begin(), excludes.end(),
                    [&](const std::string& e) { return PathMatches(e, source); }))
      continue;
    // Without a "/", rfind gives npos, and adding 1 wraps it to 0: the whole path is the name.
    const size_t slash = source.rfind('/') + 1;
    std::string stem = source.substr(slash);
    const size_t dot = stem.rfind('.');
    // Only the last extension goes, "a.tab.c" giving "a.tab"; a name whose only dot is its first
    // character stays whole.
    if (dot != std::string::npos && dot > 0) stem.resize(dot);
    found->push_back({source, source.substr(base.size(), slash - base.size()), stem});
  }
  return true;
}

}  // namespace orlix
