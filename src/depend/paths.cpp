/*
 * Handles paths and program names as text, without asking the disk whether anything exists.
 * NormalizePath returns input that IsNormalPath accepts unchanged, and otherwise rebuilds it
 * behind the prefix that RootLength measures. What needs a path split at its last name goes
 * through DirectoryLength, whose count includes the separator.
 */
#include "depend/paths.h"

#include <cstring>

#include "platform/os.h"

namespace orlix {

namespace {

// The part of path that ".." never removes: "/", "X:\\", "\\\\server\\share\\".
size_t RootLength(const std::string& path) {
  if (path.size() >= 2 && os::IsDirSeparator(path[0]) && os::IsDirSeparator(path[1]) &&
      os::kDirSeparator == '\\') {
    // A network path: the server and the share stay.
    size_t at = 2;
    // For \\server\share\x the rounds end at 9 and 15, so 15 is returned; a path that ends early
    // is root in full.
    for (int part = 0; part < 2 && at < path.size(); ++part) {
      while (at < path.size() && !os::IsDirSeparator(path[at])) ++at;
      if (at < path.size()) ++at;
    }
    return at;
  }
  if (os::IsAbsolutePath(path) && path.size() >= 3 && path[1] == ':') return 3;
  return os::IsAbsolutePath(path) ? 1 : 0;
}

}  // namespace

// Normal as it stands: no "." or ".." component, no empty one, no foreign
// separator, no separator at its end. Most paths are.
bool IsNormalPath(const std::string& path) {
  if (path.empty() || os::IsDirSeparator(path.back())) return path.empty();
  bool atStart = true;
  for (size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if (os::IsDirSeparator(c)) {
      // A separator at index 0 belongs to the root; directly after another one it marks an empty
      // component.
      if (c != os::kDirSeparator || (atStart && i > 0)) return false;
      atStart = true;
    } else if (atStart && c == '.') {
      // "." or ".." as a whole component
      size_t end = i;
      while (end < path.size() && path[end] == '.') ++end;
      if (end - i <= 2 && (end == path.size() || os::IsDirSeparator(path[end]))) return false;
      atStart = false;
    } else {
      atStart = false;
    }
  }
  return true;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty() || os::IsAbsolutePath(name)) return name;
  if (os::IsDirSeparator(dir.back())) return dir + name;
  return dir + os::kDirSeparator + name;
}

std::string NormalizePath(const std::string& path) {
  if (IsNormalPath(path)) return path;
  const size_t root = RootLength(path);
  std::string normal(path, 0, root);
  for (char& c : normal) {
    if (os::IsDirSeparator(c)) c = os::kDirSeparator;
  }
  normal.reserve(path.size());
  // Built in place: the root, the leading ".." of a relative path, each
  // with its separator, then the parts kept, separated.
  size_t partsFrom = root;
  // Counts the names a later ".." can still remove; they start at partsFrom, which keeps leading
  // ".." out of reach. "a/./b/../c" grows as "a", "a/b", "a", "a/c".
  size_t parts = 0;
  for (size_t at = root; at <= path.size();) {
    size_t end = at;
    while (end < path.size() && !os::IsDirSeparator(path[end])) ++end;
    const size_t length = end - at;
    if (length == 2 && path[at] == '.' && path[at + 1] == '.') {
      if (parts > 0) {
        size_t last = normal.size();
        while (last > partsFrom && normal[last - 1] != os::kDirSeparator) --last;
        // The separator goes with the name, except before the first name, where it belongs to the
        // root or a leading "..".
        normal.resize(last > partsFrom ? last - 1 : partsFrom);
        --parts;
      } else if (root == 0) {
        // Kept in a relative path, since nothing is left to cancel; behind a root it is dropped,
        // so "/.." gives "/".
        normal += "..";
        normal += os::kDirSeparator;
        partsFrom = normal.size();
      }
    } else if (length > 0 && !(length == 1 && path[at] == '.')) {
      if (parts > 0) normal += os::kDirSeparator;
      normal.append(path, at, length);
      ++parts;
    }
    at = end + 1;
  }
  // Happens when just leading ".." remain: "../a/.." is "../" here and becomes "..". A bare root
  // keeps its separator.
  if (normal.size() > root && os::IsDirSeparator(normal.back())) normal.pop_back();
  return normal;
}

size_t DirectoryLength(const std::string& path) {
  size_t length = path.size();
  while (length > 0 && !os::IsDirSeparator(path[length - 1])) --length;
  return length;
}

std::string DirectoryOf(const std::string& path) { return path.substr(0, DirectoryLength(path)); }

std::string DependencyFileOf(const std::string& objectPath) {
  const size_t name = DirectoryLength(objectPath);
  const size_t dot = objectPath.rfind('.');
  // A dot in the directory or at the start of the name begins no extension: "out.d/main" gives
  // "out.d/main.d", "obj/a.o" gives "obj/a.d".
  if (dot == std::string::npos || dot <= name) return objectPath + ".d";
  return objectPath.substr(0, dot) + ".d";
}

std::string BelowDirectory(const std::string& path, const std::string& dir) {
  if (dir.empty() || path.size() <= dir.size() + 1) return path;
  // dir comes without a trailing separator; the check behind it keeps "src" from matching
  // "srcs/a.c".
  if (path.compare(0, dir.size(), dir) != 0 || !os::IsDirSeparator(path[dir.size()])) return path;
  return path.substr(dir.size() + 1);
}

bool IsGccLike(const std::string& program) {
  std::string name = program.substr(DirectoryLength(program));
  if (name.size() > 4 && ((name.compare(name.size() - 4, 4, ".exe") == 0 ||
                           name.compare(name.size() - 4, 4, ".EXE") == 0)))
    name.resize(name.size() - 4);
  // "arm-none-eabi-gcc-12.2" loses "-12.2", while "arm-none-eabi-gcc" stays whole because letters
  // follow its last dash.
  size_t dash = name.find_last_of('-');
  if (dash != std::string::npos && dash + 1 < name.size() &&
      name.find_first_not_of("0123456789.", dash + 1) == std::string::npos)
    name.resize(dash);  // a version suffix
  for (const char* compiler : {"gcc", "g++", "cc", "c++", "clang", "clang++"}) {
    const size_t n = std::strlen(compiler);
    // A dash must precede a partial match, so target prefixes pass but "distcc" does not count as
    // "cc".
    if (name.size() >= n && name.compare(name.size() - n, n, compiler) == 0 &&
        (name.size() == n || name[name.size() - n - 1] == '-'))
      return true;
  }
  return false;
}

}  // namespace orlix
