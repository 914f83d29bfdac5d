// Reads a workspace file (.oxw): XML that lists projects built in one run,
// each with the projects whose link its own waits for, and checks it before
// anything runs. A project given alone is a workspace of one.
#ifndef ORLIXMAKE_HOST_WORKSPACE_FILE_H_
#define ORLIXMAKE_HOST_WORKSPACE_FILE_H_

#include <cstddef>
#include <string>
#include <vector>

namespace orlix {

struct WorkspaceProject {
  std::string name;               // Name, or the project file's name without its suffix
  std::string path;               // the project file, from the current directory
  std::string configuration;      // "" for the command line's, or the project's first
  std::vector<size_t> dependsOn;  // the projects whose link this one's waits for
  std::string where;              // "ws.oxw:3:5": where the workspace lists it ("" alone)
};

struct Workspace {
  std::string path;                        // the workspace file; "" for a project given alone
  std::string directory;                   // its directory, absolute, with a trailing '/'
  std::vector<WorkspaceProject> projects;  // in the file's order
};

// Whether path names a workspace file rather than a project file.
bool IsWorkspacePath(const std::string& path);

// Loads the workspace file at path. Every mistake is an error at its
// "file:line:column": an element or attribute nothing reads, a project
// without a Path, a project file that is missing, one listed twice (also by
// another path to the same file, as through a symbolic link) or two
// projects of one name (naming both), a dependency on no project of the
// workspace, and a cycle of dependencies (naming the projects on it). False,
// with error holding a line for each, when there is any.
bool LoadWorkspaceFile(const std::string& path, Workspace* workspace, std::string* error);

// The workspace of the one project file at path, in its own directory
// (which is "" when it cannot be found: loading the project says why).
Workspace WorkspaceOf(const std::string& projectPath);

// The projects that names name (every project when empty) and every
// project they depend on, each after those it depends on and otherwise in
// the file's order. False, with error naming the nearest name, for a name
// that no project has.
bool ChooseProjects(const Workspace& workspace, const std::vector<std::string>& names,
                    std::vector<size_t>* chosen, std::string* error);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_WORKSPACE_FILE_H_
