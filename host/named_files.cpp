/*
 * Turns a file name from the command line into the project files it stands for. FilesNamed has
 * InProject rewrite the name as seen from each project's directory, and NamesSource compares the
 * result with the project's files. A name that matches nothing goes to SayNone, so an empty result
 * has already been reported.
 */
#include "host/named_files.h"

#include <cstdio>

#include "depend/paths.h"
#include "host/path_names.h"
#include "host/project_check.h"
#include "platform/os.h"

namespace orlix {

namespace {

// name, given from startDir, as a path from project's directory when it
// lies inside it, as RelativePath is.
std::string InProject(const std::string& name, const std::string& startDir,
                      const ProjectFile& project) {
  // No separator is added, so startDir must bring its own: "/w/p/src/" and "a.c" give
  // "/w/p/src/a.c", which the project directory "/w/p/" cuts to "src/a.c".
  std::string file = !name.empty() && !os::IsAbsolutePath(name) ? startDir + name : name;
  if (PathKey(file.substr(0, project.directory.size())) == PathKey(project.directory))
    file = file.substr(project.directory.size());
  return file;
}

bool NamesSource(const std::string& wanted, const SourceFile& file) {
  return SamePath(NormalizePath(wanted), NormalizePath(file.source));
}

// Says that name names no File, and the nearest name there is.
void SayNone(Run& run, const std::string& name) {
  std::vector<std::string> known;
  for (const auto& session : run.sessions()) {
    for (const SourceFile& f : session->project().files)
      known.push_back(run.sessions().size() == 1 ? f.source : session->Shown(f.source));
  }
  const ProjectFile& first = run.sessions().front()->project();
  const std::string wanted =
      run.sessions().size() == 1 ? InProject(name, run.startDir(), first) : name;
  const std::string nearest = Nearest(wanted, known);
  std::fprintf(stderr, "orlixmake: error: no File named %s in %s%s\n", wanted.c_str(),
               run.sessions().size() == 1 ? first.path.c_str() : "any project of the workspace",
               nearest.empty() ? "" : ("; did you mean " + nearest + "?").c_str());
}

}  // namespace

std::vector<NamedFile> FilesNamed(Run& run, const std::string& name) {
  std::vector<NamedFile> named;
  for (const auto& session : run.sessions()) {
    std::string path = name;
    const std::string prefix = session->name() + ":";
    // With a single project the prefix has no meaning, and the name is taken whole as a path.
    const bool ofProject = run.sessions().size() > 1 && name.compare(0, prefix.size(), prefix) == 0;
    if (ofProject) path = name.substr(prefix.size());
    const std::string wanted = InProject(path, run.startDir(), session->project());
    std::vector<NamedFile> here;
    for (const SourceFile& f : session->project().files) {
      // The pointers lead into the session and its project, which must outlive the result.
      if (NamesSource(wanted, f)) here.push_back({session.get(), &f});
    }
    // A prefix settles the project, so whatever earlier projects matched is dropped.
    if (ofProject) {
      if (here.empty()) SayNone(run, name);
      return here;
    }
    named.insert(named.end(), here.begin(), here.end());
  }
  if (named.empty()) SayNone(run, name);
  return named;
}

}  // namespace orlix
