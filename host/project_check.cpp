#include "host/project_check.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>

#include "boundary/project_node.h"
#include "depend/paths.h"
#include "host/command_text.h"
#include "host/final_command.h"
#include "host/link.h"
#include "host/link_check.h"
#include "host/output_check.h"
#include "host/outputs.h"
#include "host/path_names.h"
#include "host/placeholders.h"
#include "host/project_xml.h"
#include "host/tool_search.h"
#include "platform/os.h"

namespace orlix {

namespace {

const std::vector<std::string> kFileAttributes = {"FileType", "RelativePath", "Output"};
const std::vector<std::string> kConfigurationAttributes = {"Name", "CParam", "AsmParam",
                                                           "LinkParam"};
const std::vector<std::string> kToolchainAttributes = {
    "Compiler", "AltCompiler", "Assembler", "Linker", "Launcher", "DependencyFiles"};
const std::vector<std::string> kRootElements = {"Toolchain", "Files", "Configurations"};
// The root is the host's document too, which may carry names of the host's
// own: only a misspelling of orlixmake's is an error.
const std::vector<std::string> kRootAttributes = {"BuildDir"};
const std::vector<std::string> kParameterElements = {"CParam", "AsmParam"};

// Edits from a to b, letter case aside: a letter added, taken away,
// changed, or two neighbours swapped.
size_t Distance(const std::string& a, const std::string& b) {
  auto same = [](char x, char y) {
    // tolower is undefined for a negative char, which a byte above 127 can be; hence the casts.
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  };
  // d[i][j] is the number of edits from the first i letters of a to the first j of b; the first
  // row and column are plain adding and taking away.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (same(a[i - 1], b[j - 1]) ? 0 : 1)});
      // Two neighbours swapped cost one edit instead of two changes: "Flie" is 1 from "File". The
      // tests of i and j keep the indexes two back within the table.
      if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1]))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// The <Toolchain> text of the tool of a File of type.
const std::string& ToolOf(const Toolchain& t, int32_t type) {
  // Whatever is neither C nor C++ gets the assembler, so callers sort out unknown types first.
  return type == kFileTypeC ? t.compiler : type == kFileTypeCxx ? t.altCompiler : t.assembler;
}

class Checker {
 public:
  // project is held by reference and its xml is dereferenced at once: it must be set, and project
  // must outlive the Checker.
  Checker(const ProjectFile& project, const std::string& configuration)
      : project_(project), xml_(*project.xml), configuration_(configuration) {}

  std::vector<Problem> Run() {
    XmlNode root = xml_.document.root();
    CheckAttributes(root, kRootAttributes, false);
    for (const XmlNode& child : root.children()) {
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
  // A mistake is said once where it stands: the Files that one <Glob>
  // makes all stand at the Glob, and share its mistakes.
  void Report(const XmlNode& element, const XmlAttribute& attribute, const std::string& message,
              bool error = true) {
    Problem problem = ProblemAt(project_, element, attribute, message, error);
    if (said_.insert({problem.where, problem.message}).second)
      problems_.push_back(std::move(problem));
  }
  void Report(const XmlNode& element, const std::string& message, bool error = true) {
    Report(element, XmlAttribute(), message, error);
  }

  // A name nothing reads: an error when it misspells a known one or stands
  // where the library reads, else a warning.
  void Unknown(const XmlNode& element, const XmlAttribute& attribute, const std::string& what,
               const std::vector<std::string>& known, bool read) {
    // Without an attribute it is the element's own name that is unknown.
    std::string nearest = Nearest(attribute ? attribute.name() : element.name(), known);
    // In <Toolchain>, where read is false, "Linkr" is an error because Linker is near, while
    // "Vendor" resembles nothing there and is only a warning.
    bool error = read || !nearest.empty();
    Report(element, attribute,
           "unknown " + what + (nearest.empty() ? "" : "; did you mean " + nearest + "?") +
               (error ? "" : " (orlixmake reads nothing of it)"),
           error);
  }
  void UnknownElement(const XmlNode& element, const std::string& where,
                      const std::vector<std::string>& known, bool read) {
    Unknown(element, XmlAttribute(), "element <" + std::string(element.name()) + ">" + where, known,
            read);
  }

  void CheckAttributes(const XmlNode& element, const std::vector<std::string>& known, bool read) {
    for (const XmlAttribute& a : element.attributes()) {
      const std::string name = a.name();
      if (IsXmlsOwnName(name)) continue;
      if (std::find(known.begin(), known.end(), name) == known.end())
        Unknown(element, a, "attribute " + std::string(a.name()) + " of <" + element.name() + ">",
                known, read);
    }
  }

  void CheckPlaceholders(const XmlNode& element, const XmlAttribute& a) {
    for (const std::string& name : PlaceholderNames(a.value())) {
      if (Placeholders::IsKnown(name)) continue;
      std::string nearest = Nearest(name, Placeholders::Known());
      Report(element, a,
             "unknown placeholder $(" + name + ") in " + a.name() +
                 (nearest.empty() ? "" : "; did you mean $(" + nearest + ")?"),
             true);
    }
  }

  void CheckToolchain(const XmlNode& toolchain) {
    CheckAttributes(toolchain, kToolchainAttributes, false);
    XmlAttribute d = toolchain.attribute("DependencyFiles");
    // A missing attribute passes; another value than the two is a warning and does not stop the
    // build.
    if (d && !EqualsIgnoreCase(d.value(), "on") && !EqualsIgnoreCase(d.value(), "off"))
      Report(toolchain, d,
             "DependencyFiles is \"on\" or \"off\", not \"" + std::string(d.value()) + "\"", false);
  }

  void CheckConfigurations(const XmlNode& configurations) {
    std::map<std::string, bool> seen;
    for (const XmlNode& c : configurations.children()) {
      if (std::string(c.name()) != "Configuration") {
        UnknownElement(c, " in <Configurations>", {"Configuration"}, true);
        continue;
      }
      CheckAttributes(c, kConfigurationAttributes, true);
      // What a misspelt attribute holds is never read, nor its variables
      // filled in: its name is the mistake, not the names it holds.
      for (const XmlAttribute& a : c.attributes()) {
        if (std::find(kConfigurationAttributes.begin(), kConfigurationAttributes.end(),
                      a.name()) != kConfigurationAttributes.end())
          CheckPlaceholders(c, a);
      }
      XmlAttribute name = c.attribute("Name");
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

  // Where a File's parameters for the configuration built stand, as the
  // library composes them: an attribute of the File's own parameter element
  // or of the configuration. False when it gets none.
  bool ParametersOf(const XmlNode& file, int32_t type, XmlNode* element, XmlAttribute* attribute) {
    const char* parameter = type == kFileTypeAssembly ? "AsmParam" : "CParam";
    // A parameter element of the File's own replaces the configuration's altogether: when it lacks
    // the attribute for this configuration, that is reported and nothing is taken from the
    // configuration instead.
    if (XmlNode own = file.child(parameter)) {
      *element = own;
      *attribute = own.attribute(configuration_.c_str());
      if (*attribute) return true;
      Report(own, "this File's own <" + std::string(parameter) + "> has no " + configuration_ +
                      " attribute, so its tool would get no parameters in " + configuration_);
      return false;
    }
    *element = xml_.Configuration(configuration_);
    // The assignment is meant: attribute is set for the caller and tested in one go.
    if ((*attribute = element->attribute(parameter))) return true;
    // One mistake of the configuration, however many Files take it.
    if (toldMissing_.insert(parameter).second)
      Report(*element, "the configuration " + configuration_ + " has no " + parameter +
                           ", so the tool of " + file.attribute("RelativePath").value() +
                           " and of every File without its own would run without parameters");
    return false;
  }

  // Whether the command of parameters writes object, as the build looks for
  // it. Said once for the parameters, however many Files take them: an
  // error, or a warning where the compiler is not gcc-like and may name its
  // output in a way of its own.
  void CheckCommandOutput(const SourceFile& file, const XmlNode& element,
                          const XmlAttribute& parameters, const std::string& object) {
    const std::string text = parameters.value();
    // What nearly every project writes, and needs no expanding to tell.
    const size_t o = text.find("-o $(Object)");
    // A second "-o" later on could name another file, so "-o $(Object) -o x.o" goes the long way.
    // The search also hits "-o" inside a longer word, which costs no more than the expansion.
    if (o != std::string::npos && text.find("-o", o + 2) == std::string::npos) return;
    // No objects are given, as a File's command is expanded here and not the link's: $(Objects)
    // would add nothing.
    Placeholders values(configuration_, project_.directory, {});
    std::string expanded, error;
    // An unknown placeholder is reported where it stands.
    if (!values.Expand(text, file.source, object, &expanded, &error)) return;
    const std::string written = OutputOf(expanded);
    // No output was recognized, yet the object is named somewhere, perhaps in an option of another
    // compiler's style: the command gets the benefit of the doubt.
    if (written.empty() && text.find("$(Object)") != std::string::npos) return;
    if (!written.empty() && NormalizePath(written) == NormalizePath(object)) return;
    // Keyed by the attribute itself: Files that share the configuration's parameters give one
    // message, and Files with their own give one each. It is entered only once a mismatch is
    // found, so a File that fits does not silence a later one.
    if (!toldParameters_.insert(parameters.id()).second) return;
    const std::string looksFor = "the build looks for the object of " + file.source + " at " +
                                 object + " (write -o $(Object))";
    if (!written.empty()) {
      Report(element, parameters, "its command writes " + written + ", but " + looksFor);
    } else {
      // The last argument makes this an error only for a gcc-like compiler.
      Report(element, parameters, "its command names no output, but " + looksFor,
             GccLike(SplitTool(ToolOf(project_.toolchain, file.type)).program));
    }
  }

  // A folder whose name is one letter away from File, where a File was
  // surely meant.
  void CheckFolderNames() {
    files_.ForEachBelow([this](const XmlNode& node) {
      // "Fiel" is one swap from "File" and is reported; "Filters", three edits away, is taken for
      // an ordinary folder.
      if (!EqualsIgnoreCase(node.name(), "File") && Distance(node.name(), "File") <= 1)
        Report(node, "unknown element <" + std::string(node.name()) +
                         "> in <Files>; did you mean File? (as a folder, it builds nothing "
                         "itself)");
    });
  }

  void CheckFiles() {
    CheckFolderNames();
    // Needs the outputs of all Files at once, since two of them may clash. The map is keyed by the
    // address of each File in project_.files, which the loop below walks by reference to find the
    // same keys.
    const std::map<const SourceFile*, std::string> outputMistakes = OutputMistakes();
    for (const SourceFile& f : project_.files) {
      auto mistake = outputMistakes.find(&f);
      CheckFile(f, mistake == outputMistakes.end() ? "" : mistake->second);
    }
  }

  // The object of a File that gets one, in the project: the configuration's
  // directory, then its Output.
  bool ObjectOf(const SourceFile& f, std::string* object) const {
    XmlAttribute output = xml_.elements.at(f.node).attribute("Output");
    // CheckFile reports each of these cases itself, as it does an object outside the project; a
    // File that fails here is left out of the comparison of outputs and gets no second message
    // from it.
    if (!IsBuiltType(f.type) || !output || output.value()[0] == '\0') return false;
    *object = ObjectPathOf(configuration_, output.value());
    return !LeavesDirectory(*object);
  }

  // Whether a File of type gets -MMD, and so a dependency file beside its
  // object.
  bool WritesDependencyFile(int32_t type) const {
    const Toolchain& t = project_.toolchain;
    // An assembly File stops at IsCompiledType, so the choice below is only between the two
    // compilers.
    return t.dependencyFiles && IsCompiledType(type) &&
           GccLike(type == kFileTypeCxx ? t.altCompiler : t.compiler);
  }

  // The files that the link command names as what it reads (a linker
  // script, a library by path), beside the objects, as its tool names them.
  std::vector<std::string> LinkReads() const {
    Placeholders values(configuration_, project_.directory, {});
    std::string expanded, error;
    if (!values.Expand(xml_.Configuration(configuration_).attribute("LinkParam").value(), "", "",
                       &expanded, &error))
      return {};  // the unknown placeholder is reported where it stands
    const std::vector<std::string> words =
        SplitShellWords(project_.toolchain.linker + " " + expanded);
    const std::vector<std::string> outputs = WrittenByLink(words);
    return LinkInputsOf(words, outputs.empty() ? "" : outputs.back());
  }

  // What is wrong with each File's object beside what the project reads
  // and the other Files write.
  std::map<const SourceFile*, std::string> OutputMistakes() const {
    // Objects and sources are named from the build directory; the link's
    // inputs from the project's, where its tool runs.
    ProjectReads reads;
    reads.base = project_.settings.buildDir;
    std::vector<FileOutput> outputs;
    std::vector<const SourceFile*> of;
    for (const SourceFile& f : project_.files) {
      // Entered before the test for an object, so that the source of a File that builds nothing
      // still counts as read by the project.
      reads.sources.insert(NormalizePath(JoinPath(reads.base, f.source)));
      std::string object;
      if (!ObjectOf(f, &object)) continue;
      outputs.push_back({object, WritesDependencyFile(f.type) ? DependencyFileOf(object) : "",
                         xml_.LineAndColumn(xml_.elements.at(f.node).offset())});
      // Filled in step with outputs: of[i] is the File of outputs[i], which is how a mistake's
      // index finds its File below. A File without an object must be skipped in both.
      of.push_back(&f);
    }
    // Only the last component is taken and joined to the project's directory, so that the way path
    // spells its directory does not matter.
    const std::string name = project_.path.substr(NameStart(project_.path));
    reads.projectFile = NormalizePath(JoinPath(project_.directory, name));
    for (const std::string& input : LinkReads())
      reads.linkInputs.insert(NormalizePath(JoinPath(project_.directory, input)));
    reads.isDirectory = [](const std::string& path) {
      os::FileIdentity identity;
      return os::StatPath(path, &identity) == os::FileKind::kDirectory;
    };
    std::map<const SourceFile*, std::string> mistakes;
    // One message is kept for each File: when CheckOutputs gives several for one, the last stays.
    for (const OutputMistake& m : CheckOutputs(outputs, reads)) mistakes[of[m.file]] = m.message;
    return mistakes;
  }

  void CheckFile(const SourceFile& f, const std::string& outputMistake) {
    const XmlNode file = xml_.elements.at(f.node);
    CheckAttributes(file, kFileAttributes, true);
    for (const XmlNode& c : file.children()) {
      std::string name = c.name();
      if (EqualsIgnoreCase(name.c_str(), "File")) {
        Report(c, "a File inside a File is never built");
      } else if (name != "CParam" && name != "AsmParam") {
        UnknownElement(c, " in a File", kParameterElements, true);
      } else {
        for (const XmlAttribute& a : c.attributes()) {
          if (std::find(project_.configurations.begin(), project_.configurations.end(), a.name()) !=
              project_.configurations.end()) {
            CheckPlaceholders(c, a);
            continue;
          }
          std::string nearest = Nearest(a.name(), project_.configurations);
          Report(c, a,
                 "<" + name + "> attribute " + a.name() + " names no configuration" +
                     (nearest.empty() ? "" : "; did you mean " + nearest + "?") +
                     " (the names match in their letter case)");
        }
      }
    }

    XmlAttribute typeText = file.attribute("FileType");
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
    XmlAttribute source = file.attribute("RelativePath");
    XmlAttribute output = file.attribute("Output");
    if (!source || source.value()[0] == '\0') Report(file, "a File without a RelativePath");
    if (!output || output.value()[0] == '\0') {
      Report(file, "a File without an Output");
      return;
    }
    const std::string unusableSource = source ? UnusableName(source.value()) : "";
    if (!unusableSource.empty()) {
      Report(file, source,
             "the source " + std::string(source.value()) + " cannot be read: " + unusableSource);
      return;
    }
    const std::string object = ObjectPathOf(configuration_, output.value());
    const std::string unusableObject = UnusableName(output.value());
    if (!unusableObject.empty()) {
      Report(file, output, "the object " + object + " cannot be written: " + unusableObject);
      return;
    }
    if (LeavesDirectory(object)) {
      // Said for the first object alone where one <Glob>'s Output puts all
      // of its objects outside.
      if (toldOutside_.insert(xml_.OffsetOf(file, output)).second)
        Report(file, output, "the object " + object + " lies outside the project directory");
      return;
    }
    if (!outputMistake.empty()) {
      Report(file, output, outputMistake);
      return;
    }
    XmlNode element;
    XmlAttribute parameters;
    if (ParametersOf(file, type, &element, &parameters))
      CheckCommandOutput(f, element, parameters, object);
  }

  const ProjectFile& project_;
  const ProjectXml& xml_;
  const std::string configuration_;
  XmlNode files_;
  std::set<const void*> toldParameters_;
  std::set<std::string> toldMissing_;
  std::set<std::pair<std::string, std::string>> said_;  // where and message
  std::set<ptrdiff_t> toldOutside_;  // the Outputs said to put an object outside
  std::vector<Problem> problems_;
};

}  // namespace

std::string Nearest(const std::string& name, const std::vector<std::string>& known) {
  std::string best;
  // One more than the largest distance accepted, as the comparison below is strict: 2 edits for
  // names of up to 8 letters, 4 for one of 12.
  size_t bestDistance = std::max<size_t>(2, name.size() / 3) + 1;
  for (const std::string& k : known) {
    size_t d = Distance(name, k);
    // The first of equals stays. For "Objcts", Object is taken at distance 2 and then gives way to
    // Objects at 1.
    if (d < bestDistance) {
      best = k;
      bestDistance = d;
    }
  }
  return best;
}

bool IsXmlsOwnName(const std::string& name) {
  return name.compare(0, 5, "xmlns") == 0 || name.compare(0, 4, "xml:") == 0;
}

Problem ProblemAt(const ProjectFile& project, const XmlNode& element, const XmlAttribute& attribute,
                  const std::string& message, bool error) {
  const ProjectXml& xml = *project.xml;
  return {project.path + ":" + xml.LineAndColumn(xml.OffsetOf(element, attribute)), message, error};
}

std::string Describe(const Problem& problem) {
  return problem.where + (problem.error ? ": error: " : ": warning: ") + problem.message;
}

std::vector<Problem> CheckProject(const ProjectFile& project, const std::string& configuration) {
  std::vector<Problem> problems = Checker(project, configuration).Run();
  // Appended after the Checker's own, so the list follows the order of the checks and not that of
  // the lines in the project file.
  for (Problem& p : CheckLink(project, configuration)) problems.push_back(std::move(p));
  return problems;
}

}  // namespace orlix
