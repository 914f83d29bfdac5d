#include "host/project_check.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include "depend/paths.h"
#include "host/outputs.h"
#include "host/placeholders.h"
#include "host/project_xml.h"
#include "platform/os.h"

namespace orlix {

namespace {

const std::vector<std::string> kFileAttributes = {"FileType", "RelativePath", "Output"};
const std::vector<std::string> kConfigurationAttributes = {"Name", "CParam", "AsmParam",
                                                           "LinkParam"};
const std::vector<std::string> kToolchainAttributes = {
    "Compiler", "AltCompiler", "Assembler", "Linker", "Launcher", "DependencyFiles"};
const std::vector<std::string> kRootElements = {"Toolchain", "Files", "Configurations"};
const std::vector<std::string> kParameterElements = {"CParam", "AsmParam"};

// Edits from a to b, letter case aside: a letter added, taken away,
// changed, or two neighbours swapped.
size_t Distance(const std::string& a, const std::string& b) {
  auto same = [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  };
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (same(a[i - 1], b[j - 1]) ? 0 : 1)});
      if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1]))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

bool LeavesTheProject(const std::string& path) {
  if (path.empty() || path[0] == '/') return true;
  const std::string normal = NormalizePath(path);
  return normal == ".." || normal.compare(0, 3, "../") == 0;
}

class Checker {
 public:
  Checker(const ProjectFile& project, const std::string& configuration)
      : project_(project), xml_(*project.xml), configuration_(configuration) {}

  std::vector<Problem> Run() {
    pugi::xml_node root = xml_.document.document_element();
    for (const pugi::xml_node& child : root.children()) {
      if (child.type() != pugi::node_element) continue;
      const std::string name = child.name();
      if (name == "Toolchain") {
        CheckToolchain(child);
      } else if (name == "Files") {
        if (!files_) files_ = child;
      } else if (name == "Configurations") {
        CheckConfigurations(child);
      } else {
        UnknownElement(child, "", kRootElements, false);
      }
    }
    if (files_) CheckFiles();
    return problems_;
  }

 private:
  void Report(const pugi::xml_node& element, const pugi::xml_attribute& attribute,
              const std::string& message, bool error = true) {
    problems_.push_back(
        {project_.path + ":" + xml_.LineAndColumn(xml_.OffsetOf(element, attribute)), message,
         error});
  }
  void Report(const pugi::xml_node& element, const std::string& message, bool error = true) {
    Report(element, pugi::xml_attribute(), message, error);
  }

  // A name nothing reads: an error when it misspells a known one or stands
  // where the library reads, else a warning.
  void Unknown(const pugi::xml_node& element, const pugi::xml_attribute& attribute,
               const std::string& what, const std::vector<std::string>& known, bool read) {
    std::string nearest = Nearest(attribute ? attribute.name() : element.name(), known);
    bool error = read || !nearest.empty();
    Report(element, attribute,
           "unknown " + what + (nearest.empty() ? "" : "; did you mean " + nearest + "?") +
               (error ? "" : " (orlixmake reads nothing of it)"),
           error);
  }
  void UnknownElement(const pugi::xml_node& element, const std::string& where,
                      const std::vector<std::string>& known, bool read) {
    Unknown(element, pugi::xml_attribute(), "element <" + std::string(element.name()) + ">" + where,
            known, read);
  }

  void CheckAttributes(const pugi::xml_node& element, const std::vector<std::string>& known,
                       bool read) {
    for (const pugi::xml_attribute& a : element.attributes()) {
      if (std::find(known.begin(), known.end(), a.name()) == known.end())
        Unknown(element, a, "attribute " + std::string(a.name()) + " of <" + element.name() + ">",
                known, read);
    }
  }

  void CheckPlaceholders(const pugi::xml_node& element, const pugi::xml_attribute& a) {
    for (const std::string& name : PlaceholderNames(a.value())) {
      if (Placeholders::IsKnown(name)) continue;
      std::string nearest = Nearest(name, Placeholders::Known());
      Report(element, a,
             "unknown placeholder $(" + name + ") in " + a.name() +
                 (nearest.empty() ? "" : "; did you mean $(" + nearest + ")?"),
             true);
    }
  }

  void CheckToolchain(const pugi::xml_node& toolchain) {
    CheckAttributes(toolchain, kToolchainAttributes, false);
    pugi::xml_attribute d = toolchain.attribute("DependencyFiles");
    if (d && strcasecmp(d.value(), "on") != 0 && strcasecmp(d.value(), "off") != 0)
      Report(toolchain, d,
             "DependencyFiles is \"on\" or \"off\", not \"" + std::string(d.value()) + "\"", false);
  }

  void CheckConfigurations(const pugi::xml_node& configurations) {
    std::map<std::string, bool> seen;
    for (const pugi::xml_node& c : configurations.children()) {
      if (c.type() != pugi::node_element) continue;
      if (std::string(c.name()) != "Configuration") {
        UnknownElement(c, " in <Configurations>", {"Configuration"}, true);
        continue;
      }
      CheckAttributes(c, kConfigurationAttributes, true);
      for (const pugi::xml_attribute& a : c.attributes()) CheckPlaceholders(c, a);
      pugi::xml_attribute name = c.attribute("Name");
      if (!name) {
        Report(c, "a <Configuration> without a Name is never used");
        continue;
      }
      std::string n = name.value();
      if (n.empty() || n.find_first_of("/\\") != std::string::npos || n == "." || n == "..") {
        Report(c, name,
               "the configuration name \"" + n +
                   "\" is no directory name: its objects would be put outside the project");
      }
      std::string key = n;
      std::transform(key.begin(), key.end(), key.begin(), ::tolower);
      if (seen[key]) Report(c, name, "a second configuration named " + n + " is never used", false);
      seen[key] = true;
    }
  }

  // The parameter text a File gets for the configuration built, as the
  // library composes it; false when it gets none.
  bool ParametersOf(const pugi::xml_node& file, int32_t type, std::string* text) {
    const char* parameter = type == kFileTypeAssembly ? "AsmParam" : "CParam";
    if (pugi::xml_node own = file.child(parameter)) {
      pugi::xml_attribute a = own.attribute(configuration_.c_str());
      if (!a) {
        Report(own, "this File's own <" + std::string(parameter) + "> has no " + configuration_ +
                        " attribute, so its tool would get no parameters in " + configuration_);
        return false;
      }
      *text = a.value();
      return true;
    }
    pugi::xml_node configurations = xml_.document.document_element().child("Configurations");
    for (const pugi::xml_node& c : configurations.children("Configuration")) {
      if (strcasecmp(c.attribute("Name").value(), configuration_.c_str()) != 0) continue;
      if (pugi::xml_attribute a = c.attribute(parameter)) {
        *text = a.value();
        return true;
      }
      break;
    }
    Report(file, "no " + std::string(parameter) + " for this File in " + configuration_ +
                     ": its tool would run without parameters");
    return false;
  }

  // The object that the command writes (its -o), when it names one.
  void CheckCommandOutput(const pugi::xml_node& file, const std::string& parameters,
                          const std::string& source, const std::string& object) {
    // What nearly every project writes, and needs no expanding to tell.
    const size_t o = parameters.find("-o $(Object)");
    if (o != std::string::npos && parameters.find("-o", o + 2) == std::string::npos) return;
    Placeholders values(configuration_, project_.directory, {});
    std::string expanded, error;
    // An unknown placeholder is reported where it stands.
    if (!values.Expand(parameters, source, object, &expanded, &error)) return;
    const std::string written = OutputOf(expanded);
    if (written.empty()) {
      Report(file,
             "its command names no output: the build looks for its object at " + object +
                 " (write -o $(Object))",
             false);
    } else if (NormalizePath(written) != NormalizePath(object)) {
      Report(file, "its command writes " + written + ", but the build looks for its object at " +
                       object + " (write -o $(Object))");
    }
  }

  // A folder whose name is one letter away from File, where a File was
  // surely meant.
  void CheckFolderNames() {
    struct Walker : pugi::xml_tree_walker {
      Checker* checker;
      bool for_each(pugi::xml_node& node) override {
        if (node.type() == pugi::node_element && strcasecmp(node.name(), "File") != 0 &&
            Distance(node.name(), "File") <= 1)
          checker->Report(node, "unknown element <" + std::string(node.name()) +
                                    "> in <Files>; did you mean File? (as a folder, it builds "
                                    "nothing itself)");
        return true;
      }
    } walker;
    walker.checker = this;
    files_.traverse(walker);
  }

  void CheckFiles() {
    CheckFolderNames();
    std::set<std::string> sources;
    for (const SourceFile& f : project_.files) sources.insert(NormalizePath(f.source));
    std::map<std::string, pugi::xml_node> objects;
    for (const SourceFile& f : project_.files) CheckFile(f, sources, &objects);
  }

  void CheckFile(const SourceFile& f, const std::set<std::string>& sources,
                 std::map<std::string, pugi::xml_node>* objects) {
    const pugi::xml_node file = xml_.elements.at(f.node);
    CheckAttributes(file, kFileAttributes, true);
    for (const pugi::xml_node& c : file.children()) {
      if (c.type() != pugi::node_element) continue;
      std::string name = c.name();
      if (strcasecmp(name.c_str(), "File") == 0) {
        Report(c, "a File inside a File is never built");
      } else if (name != "CParam" && name != "AsmParam") {
        UnknownElement(c, " in a File", kParameterElements, true);
      } else {
        for (const pugi::xml_attribute& a : c.attributes()) {
          CheckPlaceholders(c, a);
          if (std::find(project_.configurations.begin(), project_.configurations.end(), a.name()) ==
              project_.configurations.end()) {
            std::string nearest = Nearest(a.name(), project_.configurations);
            Report(c, a,
                   "<" + name + "> attribute " + a.name() + " names no configuration" +
                       (nearest.empty() ? "" : "; did you mean " + nearest + "?") +
                       " (the names match in their letter case)");
          }
        }
      }
    }

    pugi::xml_attribute typeText = file.attribute("FileType");
    const int32_t type = f.type;
    if (!typeText) {
      Report(file, "a File without a FileType is never built (1 C, 2 assembly, 3 C++)");
      return;
    }
    if (!IsBuiltType(type)) {
      Report(file, typeText,
             "unknown FileType \"" + std::string(typeText.value()) + "\" (1 C, 2 assembly, 3 C++)");
      return;
    }
    pugi::xml_attribute source = file.attribute("RelativePath");
    pugi::xml_attribute output = file.attribute("Output");
    if (!source || source.value()[0] == '\0') Report(file, "a File without a RelativePath");
    if (!output || output.value()[0] == '\0') {
      Report(file, "a File without an Output");
      return;
    }
    const std::string object = ObjectPathOf(configuration_, output.value());
    const std::string normal = NormalizePath(object);
    if (LeavesTheProject(object)) {
      Report(file, output, "the object " + object + " lies outside the project directory");
      return;
    }
    if (sources.count(normal) != 0) {
      Report(
          file, output,
          "the object " + object + " is one of the project's sources: a build would overwrite it");
      return;
    }
    auto twin = objects->find(normal);
    if (twin != objects->end()) {
      Report(file, output,
             "the object " + object + " is the Output of the File at " +
                 xml_.LineAndColumn(twin->second.offset_debug()) +
                 " too: one of them is never built");
      return;
    }
    objects->emplace(normal, file);
    std::string parameters;
    if (ParametersOf(file, type, &parameters))
      CheckCommandOutput(file, parameters, f.source, object);
  }

  const ProjectFile& project_;
  const ProjectXml& xml_;
  const std::string configuration_;
  pugi::xml_node files_;
  std::vector<Problem> problems_;
};

}  // namespace

std::string Nearest(const std::string& name, const std::vector<std::string>& known) {
  std::string best;
  size_t bestDistance = std::max<size_t>(2, name.size() / 3) + 1;
  for (const std::string& k : known) {
    size_t d = Distance(name, k);
    if (d < bestDistance) {
      best = k;
      bestDistance = d;
    }
  }
  return best;
}

namespace {

// What CheckedBefore compares: the version, the configuration, the file,
// what its settings made.
std::string CheckedText(const std::string& path, const std::string& configuration,
                        const std::string& digest) {
  os::FileIdentity id;
  if (os::StatPath(path, &id) != os::FileKind::kRegular) return std::string();
  return std::string(ORLIXMAKE_VERSION) + "\n" + configuration + "\n" + std::to_string(id.device) +
         " " + std::to_string(id.inode) + " " + std::to_string(id.size) + " " +
         std::to_string(id.modified) + " " + std::to_string(id.changed) + "\n" + digest + "\n";
}

}  // namespace

std::string CheckedNotePath(const std::string& configuration) {
  return configuration + "/.orlixmake_checked";
}

bool CheckedBefore(const std::string& path, const std::string& configuration,
                   const std::string& digest) {
  const std::string expected = CheckedText(path, configuration, digest);
  std::FILE* note = std::fopen(CheckedNotePath(configuration).c_str(), "rb");
  if (note == nullptr || expected.empty()) {
    if (note != nullptr) std::fclose(note);
    return false;
  }
  char text[512];
  size_t n = std::fread(text, 1, sizeof text, note);
  std::fclose(note);
  return std::string(text, n) == expected;
}

void RememberChecked(const std::string& path, const std::string& configuration,
                     const std::string& digest) {
  const std::string text = CheckedText(path, configuration, digest);
  std::FILE* note = std::fopen(CheckedNotePath(configuration).c_str(), "wb");
  if (note == nullptr) return;  // without the directory, it is checked again
  std::fwrite(text.data(), 1, text.size(), note);
  std::fclose(note);
}

std::string Describe(const Problem& problem) {
  return problem.where + (problem.error ? ": error: " : ": warning: ") + problem.message;
}

std::vector<Problem> CheckProject(const ProjectFile& project, const std::string& configuration) {
  return Checker(project, configuration).Run();
}

}  // namespace orlix
