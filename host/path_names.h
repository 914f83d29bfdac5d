// Paths as orlixmake takes them apart and compares them, on every system:
// "/" separates on both, "\\" on Windows too; a Windows path may begin with
// a drive ("C:\\"), and its names are compared as its file system compares
// them, without their letter case.
#ifndef ORLIXMAKE_HOST_PATH_NAMES_H_
#define ORLIXMAKE_HOST_PATH_NAMES_H_

#include <cstddef>
#include <string>

namespace orlix {

// The text by which two paths that the file system takes for one file
// compare equal: on Windows letter case folded and every separator "\\";
// on POSIX the path as it is. Paths are normalized first where ".." or "."
// may stand in them.
std::string PathKey(const std::string& path);

// Whether a and b name one file as the file system compares names.
inline bool SamePath(const std::string& a, const std::string& b) {
  return PathKey(a) == PathKey(b);
}

// Where the last component of path begins: after its last separator; 0
// when it has none.
size_t NameStart(const std::string& path);

// dir with a separator at its end ("" stays "").
std::string AsDirectoryPath(const std::string& dir);

// Whether path, taken from a directory, leaves it: an absolute path, or
// one whose ".." climb above where it starts.
bool LeavesDirectory(const std::string& path);

// The directory that the system reaches through dir, absolute, every
// symbolic link followed; false when there is none.
bool ResolveDirectory(const std::string& dir, std::string* resolved);

// The directory name (one component, no "." or "..") inside parent, a
// directory as ResolveDirectory gives it, when it is a directory itself and
// no link: on POSIX one look instead of one for each component. False
// when that cannot be told so (a link, nothing there; on Windows, where
// the system names a directory as it keeps it, always): ResolveDirectory
// is then asked.
bool ResolveBelow(const std::string& parent, const std::string& name, std::string* resolved);

// The directory of the file at path, resolved, with a separator at its
// end; false when there is none. A directory named absolutely is resolved
// once a process: what a link there reaches is taken as it was first seen.
bool DirectoryOfFile(const std::string& path, std::string* directory);

// What stands at path itself, a symbolic link not followed (on Windows,
// any reparse point is a link).
enum class LinkState { kNothing, kLink, kDirectory, kOther };
LinkState LinkStateOf(const std::string& path);

// Why the system cannot keep a file at path as the name says, "" when it
// can (always on POSIX). On Windows: a component that is a device's name
// ("CON", "aux.h": the device, whatever follows its first dot), or one
// that ends in a dot or a blank, which the system drops, so that "a.o."
// and "a.o" are one file.
std::string UnusableName(const std::string& path);

// Whether path is dir or lies below it, both absolute and normalized, as
// the file system compares names.
bool IsInside(const std::string& path, const std::string& dir);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_PATH_NAMES_H_
