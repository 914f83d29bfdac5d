// Paths as the decision names files: one name for one file, so that the
// ancestor check, the caches and the messages agree.
#ifndef ORLIXMAKE_DEPEND_PATHS_H_
#define ORLIXMAKE_DEPEND_PATHS_H_

#include <string>

namespace orlix {

// name inside dir: name alone when it is absolute or dir is empty.
std::string JoinPath(const std::string& dir, const std::string& name);

// path without "." components, and with each ".." taking away the component
// before it (never climbing above the root of an absolute path), written
// with the system's separator. Only the text is looked at: "" stays "".
std::string NormalizePath(const std::string& path);
// Whether NormalizePath leaves path as it is.
bool IsNormalPath(const std::string& path);

// The directory part of path, its last separator included; "" for none.
std::string DirectoryOf(const std::string& path);
// The size of DirectoryOf(path): where its last component begins.
size_t DirectoryLength(const std::string& path);

// The object's dependency file as gcc -MMD names it: the object's suffix
// replaced by ".d", or ".d" added when it has none.
std::string DependencyFileOf(const std::string& objectPath);

// path relative to dir when it lies below dir (both normalized, dir
// without a final separator); otherwise path as it is.
std::string BelowDirectory(const std::string& path, const std::string& dir);

// Whether program takes gcc's options, as its file name tells: gcc, g++,
// cc, c++, clang, clang++, with a directory, a target prefix, a version
// suffix or ".exe".
bool IsGccLike(const std::string& program);

}  // namespace orlix

#endif  // ORLIXMAKE_DEPEND_PATHS_H_
