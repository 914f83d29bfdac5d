#include "host/source_glob.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace orlix {

namespace {

namespace fs = std::filesystem;

const char kAnyDirectories[] = "**";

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
  Walk(const std::string& root, const std::vector<std::string>& components)
      : root_(root), components_(components) {}

  void From(const std::string& dir, size_t at) {
    const std::string& component = components_[at];
    const bool last = at + 1 == components_.size();
    if (component == kAnyDirectories) {
      if (!last) From(dir, at + 1);
      for (const std::string& sub : Entries(dir, at, false)) From(dir + sub + "/", at);
      if (last) Files(dir, at);
    } else if (!HasWildcard(component)) {
      Take(dir, component, at, last);
    } else {
      for (const std::string& name : Entries(dir, at, true)) Take(dir, name, at, last);
    }
  }

  std::vector<std::string> found;

 private:
  // The names in dir: those that match the component at (follow: through
  // symbolic links too), or else its directories that are no links.
  std::vector<std::string> Entries(const std::string& dir, size_t at, bool matching) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(root_ + dir, error), end; !error && it != end;
         it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (matching) {
        if (NameMatches(components_[at], name)) names.push_back(name);
      } else if (name[0] != '.' && it->symlink_status(error).type() == fs::file_type::directory) {
        names.push_back(name);
      }
    }
    return names;
  }

  // Every file below dir, for a pattern ending in "**".
  void Files(const std::string& dir, size_t at) {
    std::error_code error;
    for (fs::directory_iterator it(root_ + dir, error), end; !error && it != end;
         it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (name[0] != '.' && it->is_regular_file(error)) found.push_back(dir + name);
    }
    (void)at;
  }

  void Take(const std::string& dir, const std::string& name, size_t at, bool last) {
    std::error_code error;
    const fs::file_status status = fs::status(root_ + dir + name, error);
    if (last && status.type() == fs::file_type::regular) {
      found.push_back(dir + name);
    } else if (!last && status.type() == fs::file_type::directory) {
      From(dir + name + "/", at + 1);
    }
  }

  const std::string& root_;
  const std::vector<std::string>& components_;
};

}  // namespace

bool PathMatches(const std::string& pattern, const std::string& path) {
  return ComponentsMatch(Components(pattern), 0, Components(path), 0);
}

std::vector<std::string> SplitPatterns(const std::string& text) {
  std::vector<std::string> patterns;
  const char kSeparators[] = "; \t\r\n";
  for (size_t begin = text.find_first_not_of(kSeparators); begin != std::string::npos;) {
    const size_t end = std::min(text.find_first_of(kSeparators, begin), text.size());
    patterns.push_back(text.substr(begin, end - begin));
    begin = text.find_first_not_of(kSeparators, end);
  }
  return patterns;
}

bool FindSources(const std::string& root, const std::string& pattern,
                 const std::vector<std::string>& excludes, std::vector<GlobMatch>* found,
                 std::string* error) {
  std::string path = pattern;
  std::replace(path.begin(), path.end(), '\\', '/');
  const std::vector<std::string> components = Components(path);
  if (path.empty() || path[0] == '/' || (path.size() > 1 && path[1] == ':') ||
      std::find(components.begin(), components.end(), "..") != components.end()) {
    *error = "the pattern " + pattern + " reaches outside the project's directory";
    return false;
  }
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

  Walk walk(root, components);
  walk.From("", 0);
  std::vector<std::string>& paths = walk.found;
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  found->clear();
  for (const std::string& source : paths) {
    if (std::any_of(excludes.begin(), excludes.end(),
                    [&](const std::string& e) { return PathMatches(e, source); }))
      continue;
    const size_t slash = source.rfind('/') + 1;
    std::string stem = source.substr(slash);
    const size_t dot = stem.rfind('.');
    if (dot != std::string::npos && dot > 0) stem.resize(dot);
    found->push_back({source, source.substr(base.size(), slash - base.size()), stem});
  }
  return true;
}

}  // namespace orlix
