#include "host/host_files.h"

#include "host/path_names.h"
namespace orlix {

namespace {

const char kPrefix[] = ".orlixmake_";
const char kLayoutDirectory[] = ".orlixmake_layout";

// Before the checked note had a header, it began with the version that
// wrote it.
bool IsVersionLine(const std::string& line) {
  return !line.empty() && line.find_first_not_of("0123456789.") == std::string::npos;
}

// Before the cache had a header of orlixmake's, it held the library's bytes
// alone, which begin so.
bool IsLibraryCache(const std::string& firstLine) {
  return firstLine.compare(0, 27, "orlixmake dependency cache ") == 0;
}

}  // namespace

// Version 2 of the log on, the first line of its body names the directory
// it was written for.
const OwnFormat kLogFormat = {"build log", "# orlixmake log 2", nullptr};
const OwnFormat kLockFormat = {"lock", "# orlixmake lock 1", nullptr};
const OwnFormat kCheckedNoteFormat = {"checked note", "# orlixmake checked 1", IsVersionLine};
const OwnFormat kCacheFormat = {"dependency cache", "# orlixmake deps 2", IsLibraryCache};
const OwnFormat kLayoutFormat = {"project layout", "# orlixmake layout 3", nullptr};

HostFiles HostFilesIn(const std::string& configurationDir) {
  const std::string in = AsDirectoryPath(configurationDir) + kPrefix;
  return HostFiles{in + "log", in + "lock", in + "checked", in + "deps", in + "link.d"};
}

std::string LayoutFileOf(const std::string& projectFile, const std::string& buildDir) {
  std::string directory = buildDir;
  if (directory.empty() && !DirectoryOfFile(projectFile, &directory)) return "";
  const size_t slash = projectFile.find_last_of("/\\");
  // Named as every file of orlixmake's is, inside a directory named so.
  return AsDirectoryPath(directory) + kLayoutDirectory + "/" + kPrefix +
         projectFile.substr(slash == std::string::npos ? 0 : slash + 1);
}

bool IsLayoutDirectoryName(const std::string& name) { return name == kLayoutDirectory; }

bool IsHostFileName(const std::string& name) {
  return name.compare(0, sizeof kPrefix - 1, kPrefix) == 0;
}

}  // namespace orlix
