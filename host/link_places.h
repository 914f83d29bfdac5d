// Where the links of a run write when a project builds out of its tree: a
// link's output named from the project's directory goes to the same place
// in the build directory, so that a project that builds in its tree builds
// out of it unchanged, and a link that reads another link's output by its
// place in the tree reads it where it now is.
#ifndef ORLIXMAKE_HOST_LINK_PLACES_H_
#define ORLIXMAKE_HOST_LINK_PLACES_H_

#include <string>
#include <unordered_map>

namespace orlix {

// Whether a link's output named as output (from the project's directory)
// has a place in the build directory: it is relative and stays inside the
// project's directory ("Debug/app", not "../bin/app").
bool HasPlaceInBuildDir(const std::string& output);

class LinkPlaces {
 public:
  // command, a link's final command that runs in projectDir: when buildDir
  // is another directory, each output it names that HasPlaceInBuildDir is
  // named in buildDir instead ("-o Debug/app": "-o BUILDDIR/Debug/app");
  // and each word that names, from projectDir, an output that an earlier
  // call placed is named where it was placed. command as it is when
  // nothing changes; otherwise its words, each quoted as one.
  std::string Place(const std::string& command, const std::string& projectDir,
                    const std::string& buildDir);

 private:
  // Each output placed: its path in the tree (absolute, normalized), and
  // where it went.
  std::unordered_map<std::string, std::string> placed_;
};

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_LINK_PLACES_H_
