/*
 * Turns an XML project file into the records the library reads, and keeps the parsed text so that
 * mistakes can be placed at a line of it. LoadProjectFile reads the bytes, parses them and lets
 * the settings rewrite the tree; only then are the elements copied into records, so that those
 * hold expanded values and the Files that globs found. A map from record to element joins the two
 * forms. Entering the build directory changes the current directory of the whole process, so
 * relative paths have to be settled before it.
 */
#include "host/project_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "boundary/project_node.h"
#include "host/directories.h"
#include "host/path_names.h"
#include "host/project_xml.h"
#include "host/system_error.h"
#include "platform/os.h"

namespace orlix {

namespace {

bool NameIs(const XmlNode& node, const char* name) { return EqualsIgnoreCase(node.name(), name); }

// Lays out the element tree below root without recursion, in document
// order, noting which element each record came from.
void Lay(const XmlNode& root, ProjectFile* project, ProjectXml* xml) {
  Document& doc = project->document;
  // Each entry is an element with the record of its parent. A parent gets its record before its
  // children are pushed, so null stands for the root alone.
  std::vector<std::pair<XmlNode, ProjectNode*>> pending{{root, nullptr}};
  while (!pending.empty()) {
    auto [element, parent] = pending.back();
    pending.pop_back();
    ProjectNode* node = doc.Add(parent, element.name());
    xml->elements.emplace(node, element);
    const bool fromBuildDirectory = OutOfTree(*project) && NameIs(element, "File");
    for (const XmlAttribute& a : element.attributes()) {
      if (fromBuildDirectory && std::strcmp(a.name(), "RelativePath") == 0) {
        // The library looks for sources from the build directory, where the
        // host runs; the tools still run in the project's directory.
        std::string source = os::NativePath(a.value());
        if (!source.empty() && !os::IsAbsolutePath(source)) source = project->directory + source;
        doc.SetAttribute(node, a.name(), source.c_str());
      } else {
        doc.SetAttribute(node, a.name(), a.value());
      }
    }
    const size_t firstChild = pending.size();
    for (const XmlNode& c : element.children()) {
      pending.emplace_back(c, node);
    }
    // The last entry comes off first, so the children just pushed are reversed: for A, B, C the
    // top becomes A, and all below A is laid before B.
    std::reverse(pending.begin() + static_cast<ptrdiff_t>(firstChild), pending.end());
  }
}

std::string TextOf(const ProjectNode* node, const char* attribute) {
  const char* value = Attribute(node, attribute);
  return value != nullptr ? value : "";
}

// The Files a build hands on, in the order it does; each source as the
// project file names it, from the project's directory.
void ListFiles(ProjectFile* project, const ProjectXml& xml) {
  for (const ProjectNode* node : FilesOf(project->document.root())) {
    // Read from the element, not the record, because Lay may have put the project's directory in
    // front of the record's path. at() relies on Lay having entered its records in elements.
    const std::string source = xml.elements.at(node).attribute("RelativePath").value();
    project->files.push_back({node,
                              FileTypeOf(node),
                              os::NativePath(source),
                              os::NativePath(TextOf(node, "Output")),
                              {}});
  }
}

}  // namespace

std::string ProjectXml::LineAndColumn(ptrdiff_t offset) const {
  if (lineStarts_.empty()) {
    lineStarts_.push_back(0);
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') lineStarts_.push_back(i + 1);
    }
  }
  // Keeps the offset within the text. As the first start is 0, line is then at least 1 and
  // lineStarts_[line - 1] exists.
  const size_t at = std::min(static_cast<size_t>(std::max<ptrdiff_t>(offset, 0)), text.size());
  const size_t line = static_cast<size_t>(
      std::upper_bound(lineStarts_.begin(), lineStarts_.end(), at) - lineStarts_.begin());
  return std::to_string(line) + ":" + std::to_string(at - lineStarts_[line - 1] + 1);
}

ptrdiff_t ProjectXml::OffsetOf(const XmlNode& element, const XmlAttribute& attribute) const {
  // The tree keeps where an element starts; its attributes are found in
  // its start tag, outside their quoted values.
  const ptrdiff_t at = element.offset();
  if (!attribute) return at;
  const std::string name = attribute.name();
  char quote = 0;
  for (size_t i = static_cast<size_t>(at); i < text.size(); ++i) {
    char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      // The start tag ends here; going on could find the same name in a child element.
      break;
    } else if (i > 0 && std::strchr(" \t\r\n", text[i - 1]) != nullptr &&
               text.compare(i, name.size(), name) == 0) {
      // With whitespace before the name and '=' after it, a search for Name passes over FileName=
      // and NameSpace=.
      size_t after = i + name.size();
      while (after < text.size() && std::strchr(" \t\r\n", text[after]) != nullptr) ++after;
      if (after < text.size() && text[after] == '=') return static_cast<ptrdiff_t>(i);
    }
  }
  return at;
}

XmlNode ProjectXml::Configuration(const std::string& name) const {
  const XmlNode configurations = document.root().child("Configurations");
  for (const XmlNode& c : configurations.children("Configuration")) {
    // Where two Names differ only in letter case, the first in the file wins, as in
    // FindConfiguration.
    if (EqualsIgnoreCase(c.attribute("Name").value(), name.c_str())) return c;
  }
  return XmlNode();
}

const char kNoSuchFile[] = "No such file or directory";

// Defined here, where ProjectXml is complete: the header only declares it, and the unique_ptr to
// it needs the whole type to delete it.
ProjectFile::ProjectFile() = default;
ProjectFile::~ProjectFile() = default;

namespace {

// Reads the whole file at path into text.
bool ReadWhole(const std::string& path, const std::string& what, std::string* text,
               ProjectFileRead* read, std::string* error) {
  read->readAt = os::Now();
  os::FileIdentity identity;
  const os::FileKind kind = os::StatPath(path, &identity);
  if (kind != os::FileKind::kRegular) {
    *error = path + ": error: " +
             (kind == os::FileKind::kMissing     ? "cannot read the " + what + ": " + kNoSuchFile
              : kind == os::FileKind::kDirectory ? "is a directory, not a " + what
                                                 : "is not a regular file, not a " + what);
    return false;
  }
  // The identity is that of what was opened, taken before a byte is read:
  // the checked note vouches for these bytes and no others.
  os::ReadOnlyFile file;
  if (!file.Open(path, &read->identity)) {
    *error = path + ": error: cannot read the " + what + ": " + SystemErrorText(LastSystemError());
    return false;
  }
  char buffer[65536];
  long n = 0;
  while ((n = file.Read(buffer, sizeof buffer)) > 0) text->append(buffer, static_cast<size_t>(n));
  file.Close();
  os::FileIdentity after;
  // Looks at the path again after reading. A file replaced or changed meanwhile does not fail the
  // read; it only leaves steady false.
  read->steady = os::StatPath(path, &after) == os::FileKind::kRegular && after == read->identity;
  if (n < 0) *error = path + ": error: cannot read the " + what;
  // 0 is the end of the file and a negative n a failure, after which text may hold part of the
  // file.
  return n == 0;
}

}  // namespace

bool ReadXmlFile(const std::string& path, const std::string& what, const char* rootName,
                 ProjectXml* xml, ProjectFileRead* read, std::string* error) {
  if (!ReadWhole(path, what, &xml->text, read, error)) return false;
  XmlError parse;
  if (!ReadXml(xml->text, &xml->document, &parse)) {
    *error = path + ":" + xml->LineAndColumn(parse.offset) + ": error: " + parse.message;
    return false;
  }
  const XmlNode root = xml->document.root();
  if (NameIs(root, rootName)) return true;
  *error = path + ": error: the root element is <" + root.name() + ">, not <" + rootName + ">";
  return false;
}

namespace {

// Lays the settings into xml; false, with every error in error, when they
// had any.
bool LaySettings(const std::string& path, const RunSettings& run, ProjectXml* xml,
                 ProjectFile* project, std::string* error) {
  std::vector<Problem> problems =
      ApplySettings(*xml, path, project->directory, run, &project->settings);
  for (const Problem& p : problems) {
    if (p.error) {
      *error += (error->empty() ? "" : "\n") + p.where + ": error: " + p.message;
    } else {
      project->warnings.push_back(p);
    }
  }
  // An empty error is the sign of success, so the caller has to clear it before the call.
  return error->empty();
}

}  // namespace

bool LoadProjectFile(const std::string& path, ProjectFile* project, std::string* error,
                     const RunSettings& run) {
  std::unique_ptr<ProjectXml> xml(new ProjectXml);
  ProjectFileRead read;
  if (!ReadXmlFile(path, "project file", "OrlixProject", xml.get(), &read, error)) return false;
  XmlNode root = xml->document.root();

  project->path = path;
  project->read = read;
  project->run = run;
  if (!DirectoryOfFile(path, &project->directory)) {
    *error = path + ": error: cannot find the project's directory";
    return false;
  }
  error->clear();
  // Has to come before the tools and Files are read below: it expands the <Toolchain> attributes,
  // replaces Globs with Files and sets the build directory that Lay asks for through OutOfTree.
  if (!LaySettings(path, run, xml.get(), project, error)) return false;

  XmlNode tools = root.child("Toolchain");
  Toolchain& t = project->toolchain;
  const std::pair<const char*, std::string*> names[] = {
      {"Compiler", &t.compiler}, {"AltCompiler", &t.altCompiler}, {"Assembler", &t.assembler},
      {"Linker", &t.linker},     {"Launcher", &t.launcher},
  };
  for (const auto& n : names) {
    // An attribute that is not given leaves the default of Toolchain in place.
    if (XmlAttribute a = tools.attribute(n.first)) *n.second = a.value();
  }
  if (XmlAttribute a = tools.attribute("DependencyFiles"))
    t.dependencyFiles = !EqualsIgnoreCase(a.value(), "off");
  for (const XmlNode& c : root.child("Configurations").children("Configuration")) {
    if (XmlAttribute name = c.attribute("Name")) project->configurations.push_back(name.value());
  }
  Lay(root, project, xml.get());
  ListFiles(project, *xml);
  // Handed over last, so a load that fails leaves project->xml as it was.
  project->xml = std::move(xml);
  return true;
}

const ProjectFile* WithPlaces(const ProjectFile& project) {
  if (project.xml != nullptr) return &project;
  if (project.readForPlaces == nullptr) {
    // From its directory: the run has entered its build directory.
    const size_t slash = project.path.find_last_of("/\\");
    // Joins the absolute directory and the bare file name: sub/p.xml with directory /w/sub/ gives
    // /w/sub/p.xml.
    const std::string path =
        project.directory + project.path.substr(slash == std::string::npos ? 0 : slash + 1);
    std::unique_ptr<ProjectFile> read(new ProjectFile);
    std::string error;
    // With another number of Files the two lists cannot be matched by position. Nothing is kept
    // then, so the next call reads the file again.
    if (!LoadProjectFile(path, read.get(), &error, project.run) ||
        read->files.size() != project.files.size())
      return nullptr;
    read->path = project.path;
    project.readForPlaces = std::move(read);
  }
  return project.readForPlaces.get();
}

bool EnterBuildDirectory(ProjectFile* project, std::string* error) {
  const std::string& dir = project->settings.buildDir;
  if (OutOfTree(*project)) {
    // Has to precede the change of directory, after which a relative path would lead elsewhere:
    // p.xml named from /w becomes /w/p.xml.
    if (!os::IsAbsolutePath(project->path))
      project->path = AsDirectoryPath(os::CurrentDir()) + project->path;
    std::error_code made;
    // With an error_code a failure is returned, not thrown, and a directory that already exists is
    // no error.
    std::filesystem::create_directories(dir, made);
    if (made) {
      *error = "cannot make the build directory " + dir + ": " + made.message();
      return false;
    }
  }
  // Without a build directory of its own the project has its own directory in buildDir, and the
  // run enters that.
  if (!EnterDirectory(dir)) {
    *error = "cannot change to " + dir + ": " + WhyNoDirectory(dir);
    return false;
  }
  return true;
}

const std::string* FindConfiguration(const ProjectFile& project, const std::string& name) {
  for (const std::string& c : project.configurations) {
    // The pointer leads into project.configurations, so it holds only until that vector changes,
    // and it gives the file's spelling of the name, not the caller's.
    if (EqualsIgnoreCase(c.c_str(), name.c_str())) return &c;
  }
  return nullptr;
}

}  // namespace orlix
