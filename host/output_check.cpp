#include "host/output_check.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>

#include "depend/paths.h"
#include "host/host_files.h"
#include "host/path_names.h"

namespace orlix {

namespace {

// The suffixes of what compilers and assemblers read, in any letter case:
// no object is ever named so.
const char* const kSourceSuffixes[] = {"c",   "cc",  "cp",  "cpp", "cxx", "c++", "h",
                                       "hh",  "hp",  "hpp", "hxx", "h++", "inc", "inl",
                                       "ipp", "tcc", "s",   "sx",  "asm", "m",   "mm"};

// The suffix of path's last component, in lower case; "" for none.
std::string SuffixOf(const std::string& path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < NameStart(path)) return "";
  std::string suffix = path.substr(dot + 1);
  std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return suffix;
}

// Whether path, whose last suffix is suffix, is named as a library or a
// linker script is: what a link reads that no compile makes. A link that
// names the Files' objects one by one reads every one of them, as it must.
bool NamesALibraryOrScript(const std::string& path, const std::string& suffix) {
  static const char* const kSuffixes[] = {"a",   "lib", "so",  "dll", "dylib", "ld",
                                          "lds", "x",   "map", "def", "ver"};
  if (std::find(std::begin(kSuffixes), std::end(kSuffixes), suffix) != std::end(kSuffixes))
    return true;
  return path.find(".so.", NameStart(path)) != std::string::npos;  // libz.so.1
}

// What is wrong with object (absolute, normalized) that it alone shows; ""
// for nothing. Messages name it as written.
std::string OwnMistake(const std::string& object, const std::string& written,
                       const ProjectReads& reads) {
  const std::string overwrite = ": a build would overwrite it";
  if (reads.sources.count(object) != 0)
    return "the object " + written + " is one of the project's sources" + overwrite;
  const std::string suffix = SuffixOf(object);
  if (reads.linkInputs.count(object) != 0 && NamesALibraryOrScript(object, suffix))
    return "the object " + written + " is read by the link, whose command names it" + overwrite;
  if (std::find(std::begin(kSourceSuffixes), std::end(kSourceSuffixes), suffix) !=
      std::end(kSourceSuffixes))
    return "the object " + written + " is named as a source or header is (." + suffix + ")" +
           overwrite;
  const std::string ours = NotOursToWrite(object, "the object " + written, reads.projectFile);
  if (!ours.empty()) return ours;
  if (reads.isDirectory && reads.isDirectory(object))
    return "the object " + written + " is a directory";
  return "";
}

// What is wrong with the object of files[i] beside the other Files': ""
// for nothing. objects holds those of the Files before it; dependencyFiles
// every File's, another's first where two write one.
std::string Clash(const std::vector<FileOutput>& files, size_t i, const std::string& object,
                  const std::map<std::string, size_t>& objects,
                  const std::multimap<std::string, size_t>& dependencyFiles) {
  auto twin = objects.find(object);
  if (twin != objects.end())
    return "the object " + files[i].object + " is the Output of the File at " +
           files[twin->second].place + " too: one of them is never built";
  auto range = dependencyFiles.equal_range(object);
  if (range.first == range.second) return "";
  auto dependency = range.first;
  while (dependency->second == i && std::next(dependency) != range.second) ++dependency;
  return "the object " + files[i].object + " is where the compiler of " +
         (dependency->second == i ? "this File"
                                  : "the File at " + files[dependency->second].place) +
         " writes its dependency file: one would overwrite the other";
}

}  // namespace

std::string NotOursToWrite(const std::string& path, const std::string& named,
                           const std::string& projectFile) {
  // The directory of the layouts is orlixmake's whole: clean removes it.
  const size_t name = NameStart(path);
  const std::string directory = path.substr(0, name > 0 ? name - 1 : 0);
  if (IsHostFileName(path.substr(name)) ||
      IsLayoutDirectoryName(directory.substr(NameStart(directory))))
    return named + " is one of orlixmake's own files";
  const std::string overwrite = ": a build would overwrite it";
  const std::string suffix = SuffixOf(path);
  if (path == projectFile || suffix == "oxp") return named + " is a project file" + overwrite;
  if (suffix == "oxw") return named + " is a workspace file" + overwrite;
  return "";
}

std::vector<OutputMistake> CheckOutputs(const std::vector<FileOutput>& files,
                                        const ProjectReads& given) {
  // Every path as the file system tells files apart: on Windows "A.O" is
  // "a.o".
  const auto key = [&given](const std::string& path) {
    return PathKey(NormalizePath(JoinPath(given.base, path)));
  };
  ProjectReads reads = given;
  reads.sources.clear();
  for (const std::string& source : given.sources) reads.sources.insert(PathKey(source));
  reads.linkInputs.clear();
  for (const std::string& input : given.linkInputs) reads.linkInputs.insert(PathKey(input));
  reads.projectFile = PathKey(given.projectFile);
  std::multimap<std::string, size_t> dependencyFiles;
  for (size_t i = 0; i < files.size(); ++i) {
    if (!files[i].dependencyFile.empty()) dependencyFiles.emplace(key(files[i].dependencyFile), i);
  }
  std::vector<OutputMistake> mistakes;
  std::map<std::string, size_t> objects;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string object = key(files[i].object);
    std::string message = OwnMistake(object, files[i].object, reads);
    if (message.empty()) message = Clash(files, i, object, objects, dependencyFiles);
    objects.emplace(object, i);
    if (!message.empty()) mistakes.push_back({i, message});
  }
  return mistakes;
}

}  // namespace orlix
