// Source patterns of a project file: a <Glob Pattern="src/**/*.c"> stands
// for every source that matches it, found when the project is loaded.
#ifndef ORLIXMAKE_HOST_SOURCE_GLOB_H_
#define ORLIXMAKE_HOST_SOURCE_GLOB_H_

#include <string>
#include <vector>

#include "platform/os.h"

namespace orlix {

// One source a pattern found, relative to the project's directory.
struct GlobMatch {
  std::string source;  // "src/net/tcp.c"
  std::string dir;     // its directory below the pattern's fixed part: "net/", or ""
  std::string stem;    // its name without the last extension: "tcp"
};

// A directory that was read, and its identity taken before it was.
struct DirectoryRead {
  std::string path;
  os::FileIdentity identity;
};

// Whether path matches pattern, component by component: "*" any run of
// characters and "?" one, within a component; a component "**" any number
// of directories, none included. Names that begin with "." match only a
// component that does too.
bool PathMatches(const std::string& pattern, const std::string& path);

// The regular files below root (a directory, with a trailing "/") that
// match pattern and no pattern of excludes, sorted by their paths. "**"
// does not follow symbolic links to directories, so a link loop ends the
// walk. False, with error set, for a pattern that is absolute or climbs out
// of root with "..".
// looked: when given, gets each directory the walk looked in (listed, or
// looked for a name in), with its identity taken before it did, so that
// while none of them changes the walk would find what it found.
bool FindSources(const std::string& root, const std::string& pattern,
                 const std::vector<std::string>& excludes, std::vector<GlobMatch>* found,
                 std::string* error, std::vector<DirectoryRead>* looked = nullptr);

// The patterns of an Exclude list, separated by ";" or blanks.
std::vector<std::string> SplitPatterns(const std::string& text);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_SOURCE_GLOB_H_
