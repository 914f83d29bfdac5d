/*
 * Turns a workspace file, or one project file alone, into a list of projects that refer to each
 * other by their index in it, and picks from that list what to build and in which order.
 * LoadWorkspaceFile has WorkspaceReader read the <Project> elements first and resolve their
 * DependsOn names after, because a name may belong to a project further down. Mistakes are
 * gathered rather than ending the read, and cycles are looked for only when there are none.
 * ChooseProjects then turns names into indexes and orders them with the same depth-first walk that
 * finds cycles.
 */
#include "host/workspace_file.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "boundary/project_node.h"
#include "driver/dependency_order.h"
#include "host/path_names.h"
#include "host/project_check.h"
#include "host/project_file.h"
#include "host/project_xml.h"
#include "platform/os.h"

namespace orlix {

namespace {

// The attributes ReadProject accepts, and the names it suggests for a misspelt one. An attribute
// read there but not listed here would be reported as an error.
const char* const kProjectAttributes[] = {"Path", "Name", "Configuration", "DependsOn"};

// The name a project goes by when the workspace gives it none: its file's,
// without the suffix.
std::string NameOfFile(const std::string& path) {
  std::string name = path.substr(NameStart(path));
  // Only the last suffix goes: "core.v2.xml" gives "core.v2". A dot in first place is kept, as
  // cutting there would leave an empty name.
  const size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// The words of a list written with blanks or ';' between them.
std::vector<std::string> ListWords(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  // The blank added at the end closes the last word, so nothing is left to store after the loop.
  // Separators in a row give no empty words: "a; b" is "a" and "b".
  for (char c : text + " ") {
    if (std::strchr(" \t\r\n;", c) == nullptr) {
      word += c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

// Depth first from each of roots, every project with those it depends on
// before it; the projects of a cycle met, the first again at the end.
std::vector<size_t> Order(const std::vector<WorkspaceProject>& projects,
                          const std::vector<size_t>& roots, std::vector<size_t>* order) {
  // The return type is written out to hand on the project's own list by reference; without it the
  // lambda would return a copy.
  const DependsOn dependsOn = [&projects](size_t project) -> const std::vector<size_t>& {
    return projects[project].dependsOn;
  };
  return DependencyOrder(projects.size(), dependsOn, roots, order);
}

// Reads the workspace's elements into workspace, each mistake into errors.
class WorkspaceReader {
 public:
  WorkspaceReader(const ProjectXml& xml, Workspace* workspace, std::vector<std::string>* errors)
      : xml_(xml), workspace_(workspace), errors_(errors) {}

  void Read(const XmlNode& root) {
    // The workspace file is orlixmake's alone: every name on it is one it
    // reads, and it reads none on the root.
    for (const XmlAttribute& a : root.attributes()) {
      if (IsXmlsOwnName(a.name())) continue;
      if (std::strcmp(a.name(), "BuildDir") == 0) {
        Error(root, a,
              "a workspace has no BuildDir: -B DIR builds each project in DIR/NAME, and a "
              "project's own BuildDir stands on its <OrlixProject>");
      } else {
        Error(root, a, std::string(a.name()) + " is no attribute of a workspace");
      }
    }
    for (const XmlNode& element : root.children()) {
      if (std::strcmp(element.name(), "Project") != 0) {
        const std::string nearest = Nearest(element.name(), {"Project"});
        Error(element, XmlAttribute(),
              "<" + std::string(element.name()) + "> is no element of a workspace" +
                  (nearest.empty() ? "" : " (did you mean " + nearest + "?)"));
        continue;
      }
      ReadProject(element);
    }
    // dependencies_ has one entry for each project kept, at the same index. A project refused
    // above is in neither list, so a DependsOn that names it is reported as well.
    for (size_t p = 0; p < dependencies_.size(); ++p) ResolveDependencies(p);
  }

  // Says a cycle among the projects' dependencies, when there is one.
  void CheckCycles() {
    // Every project is a root, so a cycle that the first project does not lead to is found too.
    // Only the cycle is of interest; order is dropped.
    std::vector<size_t> all(workspace_->projects.size()), order;
    for (size_t p = 0; p < all.size(); ++p) all[p] = p;
    const std::vector<size_t> cycle = Order(workspace_->projects, all, &order);
    if (cycle.empty()) return;
    std::string chain;
    for (size_t p : cycle) chain += (chain.empty() ? "" : " -> ") + workspace_->projects[p].name;
    // Placed at the DependsOn of the project the chain begins with, though the other projects on
    // the cycle have their part in it.
    errors_->push_back(dependsWhere_[cycle.front()] +
                       ": error: the projects depend on each other in a cycle: " + chain);
  }

 private:
  // Callers pass an empty XmlAttribute when the mistake is the element's and not that of one
  // attribute.
  std::string At(const XmlNode& element, const XmlAttribute& attribute) const {
    return workspace_->path + ":" + xml_.LineAndColumn(xml_.OffsetOf(element, attribute));
  }

  void Error(const XmlNode& element, const XmlAttribute& attribute, const std::string& message) {
    errors_->push_back(At(element, attribute) + ": error: " + message);
  }

  // Adds the project only when its Path, its name and its file all pass. An unknown attribute is
  // reported without stopping, so one element can give several errors.
  void ReadProject(const XmlNode& element) {
    for (const XmlAttribute& a : element.attributes()) {
      const std::vector<std::string> known(std::begin(kProjectAttributes),
                                           std::end(kProjectAttributes));
      // known holds std::strings so that the text is compared; a search in kProjectAttributes
      // itself would compare pointers.
      if (std::find(known.begin(), known.end(), a.name()) != known.end()) continue;
      const std::string nearest = Nearest(a.name(), known);
      Error(element, a,
            std::string(a.name()) + " is no attribute of a <Project>" +
                (nearest.empty() ? "" : " (did you mean " + nearest + "?)"));
    }
    const XmlAttribute path = element.attribute("Path");
    // An empty Path counts as none: joined to the directory below, it would name the directory
    // itself.
    if (!path || path.value()[0] == '\0') {
      Error(element, path, "a <Project> needs the Path of its project file");
      return;
    }
    WorkspaceProject project;
    const std::string named = path.value();
    // A relative Path starts from the workspace's directory, not from the current one. The
    // directory ends in "/", so the two are simply joined: "/w/" and "lib/a.xml" give
    // "/w/lib/a.xml".
    project.path = os::IsAbsolutePath(named) ? named : workspace_->directory + named;
    project.name =
        element.attribute("Name") ? element.attribute("Name").value() : NameOfFile(named);
    // -B DIR builds each project in DIR/NAME: a name that is no single
    // component would build elsewhere.
    if (project.name.empty() || project.name == "." || project.name == ".." ||
        project.name.find_first_of("/\\") != std::string::npos) {
      Error(element, element.attribute("Name"),
            "a project's Name is one name, as a directory's is, not \"" + project.name + "\"");
      return;
    }
    project.configuration = element.attribute("Configuration").value();
    project.where = At(element, XmlAttribute());
    // Has to come before the project is added: Distinct compares it with the projects listed so
    // far, and would otherwise find its own name taken.
    if (!Distinct(element, path, project)) return;
    const XmlAttribute dependsOn = element.attribute("DependsOn");
    // These lists and projects grow together, after the last return, so that one index means the
    // same project in all three. A new check that refuses a project belongs above this point.
    dependencies_.push_back({element, dependsOn});
    dependsWhere_.push_back(At(element, dependsOn));
    workspace_->projects.push_back(std::move(project));
  }

  // Whether project's file is there and is no other project's, and its
  // name is its own; says why not otherwise.
  bool Distinct(const XmlNode& element, const XmlAttribute& path, const WorkspaceProject& project) {
    os::FileIdentity identity;
    const os::FileKind kind = os::StatPath(project.path, &identity);
    if (kind == os::FileKind::kMissing) {
      Error(element, path,
            "no project file " + std::string(path.value()) + " (" + kNoSuchFile + ")");
      return false;
    }
    if (kind != os::FileKind::kRegular) {
      Error(element, path,
            std::string(path.value()) + " is not a regular file, not a project file");
      return false;
    }
    // Device and inode tell that "a.xml" and "./a.xml" are one file, where a comparison of the
    // paths would see two.
    const auto file = std::make_pair(identity.device, identity.inode);
    auto [same, fresh] = files_.emplace(file, workspace_->projects.size());
    if (!fresh) {
      const WorkspaceProject& first = workspace_->projects[same->second];
      Error(element, path,
            std::string(path.value()) + " is the project file of " + first.name + ", listed at " +
                first.where + ", again");
      return false;
    }
    // Names have to differ because DependsOn and the command line find a project by name alone.
    // Names taken from files collide easily: "x/app.xml" and "y/app.xml" are both "app".
    for (const WorkspaceProject& other : workspace_->projects) {
      if (other.name != project.name) continue;
      Error(element, XmlAttribute(),
            "two projects are named " + project.name + ": this one and the one listed at " +
                other.where + " (give one a Name)");
      return false;
    }
    return true;
  }

  // Runs after all elements are read, so that names holds every project kept.
  void ResolveDependencies(size_t p) {
    const auto& [element, attribute] = dependencies_[p];
    std::vector<std::string> names;
    // In the order of projects, so that a position in names is also the project's index.
    for (const WorkspaceProject& project : workspace_->projects) names.push_back(project.name);
    WorkspaceProject& project = workspace_->projects[p];
    for (const std::string& word : ListWords(attribute.value())) {
      auto found = std::find(names.begin(), names.end(), word);
      if (found == names.end()) {
        const std::string nearest = Nearest(word, names);
        Error(element, attribute,
              project.name + " depends on " + word + ", which is no project of the workspace" +
                  (nearest.empty() ? "" : " (did you mean " + nearest + "?)"));
        continue;
      }
      const size_t index = static_cast<size_t>(found - names.begin());
      // A name written twice is entered once. A project that names itself is not refused here: its
      // own index goes into its list like any other.
      if (std::find(project.dependsOn.begin(), project.dependsOn.end(), index) ==
          project.dependsOn.end())
        project.dependsOn.push_back(index);
    }
  }

  // Held by reference: the document has to outlive the reader, which goes back to it for the line
  // and column of each error.
  const ProjectXml& xml_;
  Workspace* workspace_;
  std::vector<std::string>* errors_;
  std::map<std::pair<uint64_t, uint64_t>, size_t> files_;  // device and inode: the project
  // For each project read, its element and its DependsOn, and where that stands.
  std::vector<std::pair<XmlNode, XmlAttribute>> dependencies_;
  std::vector<std::string> dependsWhere_;
};

}  // namespace

bool IsWorkspacePath(const std::string& path) {
  // The length is tested first, since the pointer would otherwise start before the text of a
  // shorter path. The suffix alone, ".oxw", is no workspace, while "WS.OXW" is one.
  return path.size() > 4 && EqualsIgnoreCase(path.c_str() + path.size() - 4, ".oxw");
}

bool LoadWorkspaceFile(const std::string& path, Workspace* workspace, std::string* error) {
  ProjectXml xml;
  ProjectFileRead read;
  if (!ReadXmlFile(path, "workspace file", "OrlixWorkspace", &xml, &read, error)) return false;
  const XmlNode root = xml.document.root();
  // The path and the directory are set before the reader runs: it puts the first in front of each
  // error and joins relative Paths to the second.
  workspace->path = path;
  if (!DirectoryOfFile(path, &workspace->directory)) {
    *error = path + ": error: cannot find the workspace's directory";
    return false;
  }
  std::vector<std::string> errors;
  WorkspaceReader reader(xml, workspace, &errors);
  reader.Read(root);
  // After a mistake the list may lack projects or dependencies, so its cycles are not looked for.
  if (errors.empty()) reader.CheckCycles();
  // Only without other errors, or a workspace whose one <Project> was refused would also be said
  // to have none.
  if (errors.empty() && workspace->projects.empty())
    errors.push_back(path + ": error: the workspace has no <Project>");
  error->clear();
  // One error to a line, with no line end after the last.
  for (const std::string& e : errors) *error += (error->empty() ? "" : "\n") + e;
  return errors.empty();
}

Workspace WorkspaceOf(const std::string& projectPath) {
  Workspace workspace;
  DirectoryOfFile(projectPath, &workspace.directory);
  WorkspaceProject project;
  project.name = NameOfFile(projectPath);
  // Kept as it was given, not joined to the directory. The workspace's own path stays empty, by
  // which ChooseProjects knows to say "the project file" in its message.
  project.path = projectPath;
  workspace.projects = {project};
  return workspace;
}

bool ChooseProjects(const Workspace& workspace, const std::vector<std::string>& names,
                    std::vector<size_t>* chosen, std::string* error) {
  std::vector<std::string> known;
  for (const WorkspaceProject& project : workspace.projects) known.push_back(project.name);
  std::vector<size_t> roots;
  for (const std::string& name : names) {
    auto found = std::find(known.begin(), known.end(), name);
    if (found == known.end()) {
      // The first unknown name ends the search, before chosen is touched.
      const std::string nearest = Nearest(name, known);
      *error = "no project named " + name + " in " +
               (workspace.path.empty() ? "the project file" : workspace.path) +
               (nearest.empty() ? "" : "; did you mean " + nearest + "?");
      return false;
    }
    roots.push_back(static_cast<size_t>(found - known.begin()));
  }
  if (names.empty()) {
    for (size_t p = 0; p < known.size(); ++p) roots.push_back(p);
  }
  chosen->clear();
  // The cycle Order may return is not looked at: LoadWorkspaceFile has refused a workspace with
  // one, and a project alone has no dependencies. With app at 0 depending on core at 1, choosing
  // app gives 1, 0.
  Order(workspace.projects, roots, chosen);
  return true;
}

}  // namespace orlix
