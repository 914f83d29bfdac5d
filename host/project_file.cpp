#include "host/project_file.h"

#include <strings.h>

#include <climits>
#include <cstdlib>
#include <pugixml.hpp>
#include <utility>

namespace orlix {

namespace {

bool NameIs(const pugi::xml_node& node, const char* name) {
  return strcasecmp(node.name(), name) == 0;
}

std::string Location(const std::string& path, const std::string& text, ptrdiff_t offset) {
  int line = 1, column = 1;
  for (ptrdiff_t i = 0; i < offset && i < static_cast<ptrdiff_t>(text.size()); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return path + ":" + std::to_string(line) + ":" + std::to_string(column);
}

int FileType(const pugi::xml_node& file) {
  // As atoi reads it, clamped to the 32-bit range.
  long long type = std::strtoll(file.attribute("FileType").value(), nullptr, 10);
  return type > INT_MAX ? INT_MAX : (type < INT_MIN ? INT_MIN : static_cast<int>(type));
}

// Lays out the element tree below root without recursion, and lists the
// Files the way a build walks them: every File (any letter case) below the
// first "Files", in document order, not inside another File.
void Lay(const pugi::xml_node& root, ProjectFile* project) {
  Document& doc = project->document;
  pugi::xml_node files = root.child("Files");
  struct Pending {
    pugi::xml_node xml;
    ProjectNode* parent;
    bool inFiles;
    bool inFile;
  };
  std::vector<Pending> pending{{root, nullptr, false, false}};
  while (!pending.empty()) {
    Pending p = pending.back();
    pending.pop_back();
    ProjectNode* node = doc.Add(p.parent, p.xml.name());
    for (const pugi::xml_attribute& a : p.xml.attributes())
      doc.SetAttribute(node, a.name(), a.value());
    bool isFile = NameIs(p.xml, "File");
    if (p.inFiles && !p.inFile && isFile) {
      project->files.push_back({node, FileType(p.xml),
                                SystemPath(p.xml.attribute("RelativePath").value()),
                                SystemPath(p.xml.attribute("Output").value())});
    }
    std::vector<Pending> children;
    for (const pugi::xml_node& c : p.xml.children()) {
      if (c.type() == pugi::node_element)
        children.push_back({c, node, p.inFiles || c == files, p.inFile || (p.inFiles && isFile)});
    }
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
}

}  // namespace

std::string SystemPath(std::string text) {
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  return text;
}

bool LoadProjectFile(const std::string& path, ProjectFile* project, std::string* error) {
  pugi::xml_document xml;
  pugi::xml_parse_result parsed = xml.load_file(path.c_str());
  if (parsed.status == pugi::status_file_not_found || parsed.status == pugi::status_io_error) {
    *error = path + ": error: cannot read the project file";
    return false;
  }
  if (!parsed) {
    std::string text;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
      char buffer[4096];
      for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
      std::fclose(file);
    }
    *error = Location(path, text, parsed.offset) + ": error: " + parsed.description();
    return false;
  }
  pugi::xml_node root = xml.document_element();
  if (!NameIs(root, "OrlixProject")) {
    *error = path + ": error: the root element is " +
             (root ? "<" + std::string(root.name()) + ">" : "missing") + ", not <OrlixProject>";
    return false;
  }

  project->path = path;
  char resolved[PATH_MAX];
  std::string dir = path.substr(0, path.rfind('/') + 1);
  if (realpath(dir.empty() ? "." : dir.c_str(), resolved) == nullptr) {
    *error = path + ": error: cannot find the project's directory";
    return false;
  }
  project->directory = std::string(resolved) + (std::string(resolved) == "/" ? "" : "/");

  pugi::xml_node tools = root.child("Toolchain");
  const std::pair<const char*, std::string*> names[] = {
      {"Compiler", &project->toolchain.compiler},
      {"AltCompiler", &project->toolchain.altCompiler},
      {"Assembler", &project->toolchain.assembler},
      {"Linker", &project->toolchain.linker},
  };
  for (const auto& n : names) {
    if (pugi::xml_attribute a = tools.attribute(n.first)) *n.second = a.value();
  }
  for (const pugi::xml_node& c : root.child("Configurations").children("Configuration")) {
    if (pugi::xml_attribute name = c.attribute("Name"))
      project->configurations.push_back(name.value());
  }
  Lay(root, project);
  return true;
}

const std::string* FindConfiguration(const ProjectFile& project, const std::string& name) {
  for (const std::string& c : project.configurations) {
    if (strcasecmp(c.c_str(), name.c_str()) == 0) return &c;
  }
  return nullptr;
}

}  // namespace orlix
