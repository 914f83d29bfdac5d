#include "host/project_settings.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "boundary/project_node.h"
#include "depend/paths.h"
#include "host/output_check.h"
#include "host/command_text.h"
#include "host/path_names.h"
#include "host/placeholders.h"
#include "host/project_check.h"
#include "host/project_xml.h"
#include "host/source_glob.h"
#include "platform/os.h"

namespace orlix {

namespace {

const char* const kParameterNames[] = {"CParam", "AsmParam", "LinkParam"};
// Used for a Glob without an Output: a match with dir sub/ and stem a gets the object sub/a.o.
const char kDefaultGlobOutput[] = "$(Dir)$(Stem).o";

// A 64-bit FNV-1a hash, for the digest of what the settings made.
class Digest {
 public:
  // Texts go into one running hash, so their order counts. The closing 0xff makes "ab" then "c" a
  // different sequence from "a" then "bc".
  void Add(const std::string& text) {
    for (unsigned char c : text) hash_ = (hash_ ^ c) * 1099511628211ull;
    hash_ = (hash_ ^ 0xff) * 1099511628211ull;  // where one text ends
  }
  std::string Text() const { return std::to_string(hash_); }

 private:
  uint64_t hash_ = 14695981039346656037ull;
};

// The environment that run gives (the process's, when it gives none), each
// variable read noted in read once, as it was.
Variables::Environment Noting(const RunSettings& run, std::vector<EnvironmentRead>* read) {
  Variables::Environment environment = run.environment;
  if (!environment)
    environment = [](const std::string& name, std::string* value) {
      return os::GetEnv(name.c_str(), value);
    };
  // The returned function keeps the pointer read, and copies of the Variables made with it share
  // that list, so the list has to outlive them all.
  return [environment, read](const std::string& name, std::string* value) {
    const bool set = environment(name, value);
    // The first reading of a name is the one kept. A variable that is not set is noted too, with
    // set false, which tells it from one set to empty text.
    if (std::none_of(read->begin(), read->end(),
                     [&name](const EnvironmentRead& r) { return r.name == name; }))
      read->push_back({name, set, set ? *value : ""});
    return set;
  };
}

bool IsName(const std::string& name) {
  std::string ignored;
  return ParseAssignment(name + "=", &ignored, &ignored);
}

bool NameIs(const XmlNode& node, const char* name) { return EqualsIgnoreCase(node.name(), name); }

// A Step as the project file gives it, before a configuration's variables.
struct StepElement {
  XmlNode node;
  // Kept unexpanded, because a Step of the project is expanded anew for each configuration, with
  // that configuration's variables.
  std::string command, inputs, outputs;
};

class Layout {
 public:
  Layout(ProjectXml& xml, const std::string& path, const std::string& directory,
         const RunSettings& run, ProjectSettings* settings)
      : xml_(xml),
        path_(path),
        directory_(directory),
        run_(run),
        settings_(settings),
        project_(Noting(run, &settings->environmentRead)) {}

  std::vector<Problem> Run() {
    XmlNode root = xml_.document.root();
    // The overrides go into project_ before the configurations copy it, so the copies carry them
    // as well.
    for (const auto& o : run_.overrides) project_.Override(o.first, o.second);
    TakeVariables(root, &project_);
    std::vector<StepElement> projectSteps = TakeSteps(root);
    // Has to come before the first expansion and before project_ is copied, because it fixes the
    // value of $(BuildDir) there.
    LayBuildDirectory(root);
    // The configurations share the tools, so only the project's own variables are used here.
    for (const XmlAttribute& a : root.child("Toolchain").attributes())
      Expand(root.child("Toolchain"), a, project_);
    // Has to precede LayFiles, which looks up configurations_ and parameters_ for the Files' own
    // parameters.
    LayConfigurations(root, projectSteps);
    if (XmlNode files = root.child("Files")) LayFiles(files);
    // Each configuration has its own copy of the variables and so its own list of unset names.
    // They are joined here, and a name already in the list is not added again.
    settings_->unsetEnvironment = project_.unsetEnvironment();
    for (const auto& c : configurations_) {
      for (const std::string& name : c.second.unsetEnvironment()) {
        std::vector<std::string>& unset = settings_->unsetEnvironment;
        if (std::find(unset.begin(), unset.end(), name) == unset.end()) unset.push_back(name);
      }
    }
    settings_->digest = digest_.Text();
    // Removed only now, because StepFor still reads the attributes and offsets of the Step
    // elements.
    for (XmlNode& t : taken_) t.parent().RemoveChild(t);
    return problems_;
  }

 private:
  void Report(const XmlNode& element, const XmlAttribute& attribute, const std::string& message,
              bool error = true) {
    problems_.push_back(
        {path_ + ":" + xml_.LineAndColumn(xml_.OffsetOf(element, attribute)), message, error});
  }

  // A misspelt attribute of an element of the settings: nothing would read
  // it, and what it meant would silently not happen.
  void CheckAttributes(const XmlNode& element, const std::vector<std::string>& known) {
    for (const XmlAttribute& a : element.attributes()) {
      // The comparison is exact, while Nearest puts letter case aside: name= on a <Variable> is an
      // error whose message suggests Name.
      if (std::find(known.begin(), known.end(), a.name()) != known.end()) continue;
      const std::string nearest = Nearest(a.name(), known);
      Report(element, a,
             "unknown attribute " + std::string(a.name()) + " of <" + element.name() + ">" +
                 (nearest.empty() ? "" : "; did you mean " + nearest + "?"));
    }
  }

  // Moves the <Variable> children of element into variables.
  void TakeVariables(XmlNode element, Variables* variables) {
    std::vector<XmlNode> taken;
    for (XmlNode v : element.children("Variable")) {
      // Noted before the Name is checked, so an element with a bad Name is taken out as well.
      taken.push_back(v);
      CheckAttributes(v, {"Name", "Value"});
      XmlAttribute name = v.attribute("Name");
      const std::string n = name.value();
      if (!IsName(n)) {
        Report(v, name, "a <Variable> needs a Name of letters, digits and _, not \"" + n + "\"");
      } else if (Variables::IsReserved(n)) {
        Report(v, name, "$(" + n + ") is filled in by orlixmake; a variable cannot take its name");
      } else {
        variables->Define(n, v.attribute("Value").value());
      }
    }
    taken_.insert(taken_.end(), taken.begin(), taken.end());
  }

  std::vector<StepElement> TakeSteps(XmlNode element) {
    std::vector<StepElement> steps;
    for (XmlNode s : element.children("Step")) {
      CheckAttributes(s, {"Command", "Inputs", "Outputs"});
      steps.push_back({s, s.attribute("Command").value(), s.attribute("Inputs").value(),
                       s.attribute("Outputs").value()});
      // Checked here and not in StepFor, which runs once for each configuration and would report
      // the same Step of the project again and again.
      if (steps.back().command.empty()) Report(s, XmlAttribute(), "a <Step> without a Command");
      if (steps.back().outputs.empty())
        Report(s, XmlAttribute(),
               "a <Step> without Outputs: orlixmake could never tell whether it must run");
    }
    for (const StepElement& s : steps) taken_.push_back(s.node);
    return steps;
  }

  // text expanded with variables, or the text as it was with a problem
  // reported at attribute.
  std::string ExpandText(const XmlNode& element, const XmlAttribute& attribute,
                         const std::string& text, const Variables& variables) {
    std::string expanded, error;
    if (!variables.Expand(text, &expanded, &error)) {
      Report(element, attribute, std::string(attribute.name()) + ": " + error);
      return text;
    }
    return expanded;
  }

  void Expand(XmlNode element, XmlAttribute attribute, const Variables& variables) {
    const std::string value = attribute.value();
    // A value without a placeholder stays as it is and out of the digest, which covers what the
    // settings made, not what the file says itself.
    if (value.find("$(") == std::string::npos) return;
    const std::string expanded = ExpandText(element, attribute, value, variables);
    digest_.Add(expanded);
    // Changes the tree itself. After a failed expansion the text is the old one, so the attribute
    // keeps its value.
    attribute.SetValue(expanded.c_str());
  }

  // A tool's parameters, read by the shell's quoting, as the command line
  // that the library composes and reads, and the tool receives.
  static void AsCommandLine(XmlAttribute attribute) {
    if (!attribute) return;
    const std::string value = attribute.value();
    const std::string line = CommandLineOf(value);
    if (line != value) attribute.SetValue(line.c_str());
  }

  void LayBuildDirectory(const XmlNode& root) {
    XmlAttribute given = root.attribute("BuildDir");
    std::string dir = run_.buildDir;
    if (dir.empty() && given) {
      dir = given.value();
      if (!dir.empty() && !os::IsAbsolutePath(dir)) dir = directory_ + dir;
      // A project file writes only below its own directory, wherever it is
      // built from; a build elsewhere is the user's to ask for, with -B.
      if (!dir.empty() && !IsInside(AsDirectoryPath(NormalizePath(dir)), directory_))
        Report(root, given,
               "the build directory " + std::string(given.value()) +
                   " lies outside the project's directory (-B builds anywhere)");
    }
    dir = AsDirectoryPath(dir.empty() ? directory_ : NormalizePath(dir));
    settings_->buildDir = dir;
    project_.Fix("BuildDir", dir);
    digest_.Add(dir);
  }

  // Whether the build directory lies inside the configuration's directory
  // of the project named name, where builds of one would remove the other.
  void CheckBuildDirectory(const XmlNode& configuration, const std::string& name) {
    const std::string& dir = settings_->buildDir;
    // For a project in /p/ with a configuration Debug, /p/Debug/obj/ is a mistake and /p/out/ is
    // not.
    if (IsInside(NormalizePath(dir), NormalizePath(directory_ + name)))
      Report(configuration, configuration.attribute("Name"),
             "the build directory " + dir + " lies inside the directory of configuration " + name +
                 ", whose builds and clean would take its files");
  }

  void LayConfigurations(const XmlNode& root, const std::vector<StepElement>& projectSteps) {
    for (XmlNode c : root.child("Configurations").children("Configuration")) {
      const std::string name = c.attribute("Name").value();
      Variables& variables = configurations_.emplace(name, project_).first->second;
      TakeVariables(c, &variables);
      std::vector<StepElement> steps = projectSteps;
      std::vector<StepElement> own = TakeSteps(c);
      steps.insert(steps.end(), own.begin(), own.end());
      if (name.empty()) continue;
      CheckBuildDirectory(c, name);
      for (const char* parameter : kParameterNames) {
        if (XmlAttribute a = c.attribute(parameter)) {
          settings_->uses[name].parameters[parameter] = NamedIn(a.value(), variables);
          Expand(c, a, variables);
        }
        parameters_[name][parameter] = c.attribute(parameter).value();
        AsCommandLine(c.attribute(parameter));
      }
      for (const StepElement& s : steps) settings_->steps[name].push_back(StepFor(s, variables));
      std::map<std::string, std::string>& values = settings_->values[name];
      for (const std::string& v : variables.Names()) {
        std::string value, ignored;
        if (variables.Expand("$(" + v + ")", &value, &ignored)) values[v] = value;
      }
    }
  }

  StepSpec StepFor(const StepElement& s, const Variables& variables) {
    StepSpec step;
    step.where = path_ + ":" + xml_.LineAndColumn(s.node.offset());
    step.command = ExpandText(s.node, s.node.attribute("Command"), s.command, variables);
    // Lists of shell words, as the variables put paths in them.
    step.inputs =
        SplitShellWords(ExpandText(s.node, s.node.attribute("Inputs"), s.inputs, variables));
    step.outputs =
        SplitShellWords(ExpandText(s.node, s.node.attribute("Outputs"), s.outputs, variables));
    const std::string projectFile = PathKey(directory_ + path_.substr(NameStart(path_)));
    for (const std::string& output : step.outputs) {
      std::string mistake;
      if (LeavesDirectory(output) && !IsUnder(output, settings_->buildDir)) {
        mistake =
            "the step's output " + output + " lies outside the project and its build directory";
      } else {
        mistake = NotOursToWrite(PathKey(NormalizePath(JoinPath(directory_, output))),
                                 "the step's output " + output, projectFile);
      }
      if (!mistake.empty()) problems_.push_back({step.where, mistake, true});
    }
    digest_.Add(step.command);
    return step;
  }

  static bool IsUnder(const std::string& path, const std::string& dir) {
    return IsInside(NormalizePath(path), dir);
  }

  // The variables that text names itself.
  static std::vector<std::string> NamedIn(const std::string& text, const Variables& variables) {
    const std::vector<std::string> defined = variables.Names();
    std::vector<std::string> named;
    // Keeps the order of first use and drops repeats and names that are not variables: with A
    // defined and X not, "$(A) $(X) $(A)" gives just A.
    for (const std::string& name : PlaceholderNames(text)) {
      if (std::find(defined.begin(), defined.end(), name) != defined.end() &&
          std::find(named.begin(), named.end(), name) == named.end())
        named.push_back(name);
    }
    return named;
  }

  // The Files and Globs below <Files>, at any depth, in document order.
  void LayFiles(XmlNode files) {
    std::vector<XmlNode> globs, listed;
    std::vector<XmlNode> pending{files};
    while (!pending.empty()) {
      XmlNode node = pending.back();
      pending.pop_back();
      const std::vector<XmlNode> children = node.children();
      for (auto c = children.rbegin(); c != children.rend(); ++c) {
        if (NameIs(*c, "File")) {
          listed.push_back(*c);
        } else if (std::string(c->name()) == "Glob") {
          globs.push_back(*c);
        } else {
          pending.push_back(*c);
        }
      }
    }
    // All listed Files are entered before a Glob is expanded, so a File counts even when it stands
    // after the Glob that also finds its source.
    std::unordered_set<std::string> sources;
    for (const XmlNode& f : listed) {
      sources.insert(NormalizePath(os::NativePath(f.attribute("RelativePath").value())));
      objects_.emplace(NormalizePath(os::NativePath(f.attribute("Output").value())),
                       os::NativePath(f.attribute("RelativePath").value()));
    }
    // The walk meets the Globs of one parent last to first. Sorting restores the order of the
    // file, which decides which Glob gets a source that two of them match, and the order of the
    // digest.
    std::sort(globs.begin(), globs.end(),
              [](const XmlNode& a, const XmlNode& b) { return a.offset() < b.offset(); });
    for (XmlNode& g : globs) ExpandGlob(g, &sources, &listed);
    // By now listed also holds the Files made from Globs, so the parameters copied into them are
    // expanded too.
    for (XmlNode& f : listed) LayOwnParameters(f);
  }

  // The Output of a source the Glob g found, or false.
  bool OutputFor(const XmlNode& g, const GlobMatch& match, std::string* output) {
    XmlAttribute given = g.attribute("Output");
    auto fill = [&](const std::string& name, Quoting, std::string* out, std::string* error) {
      if (name == "Stem" || name == "Dir") {
        *out += name == "Stem" ? match.stem : match.dir;
        return true;
      }
      *error = "a <Glob>'s Output takes $(Stem) and $(Dir), not $(" + name + ")";
      return false;
    };
    std::string error;
    if (ExpandNames(given ? given.value() : kDefaultGlobOutput, fill, output, &error)) return true;
    Report(g, given, error);
    return false;
  }

  void ExpandGlob(XmlNode g, std::unordered_set<std::string>* sources,
                  std::vector<XmlNode>* files) {
    CheckAttributes(g, {"FileType", "Pattern", "Exclude", "Output"});
    XmlAttribute pattern = g.attribute("Pattern");
    std::vector<GlobMatch> found;
    std::string error;
    if (!pattern || !g.attribute("FileType")) {
      Report(g, XmlAttribute(), "a <Glob> needs a Pattern and a FileType");
    } else if (!FindSources(directory_, pattern.value(),
                            SplitPatterns(g.attribute("Exclude").value()), &found, &error,
                            &settings_->directoriesRead)) {
      Report(g, pattern, error);
    } else if (found.empty()) {
      Report(g, pattern, "the pattern " + std::string(pattern.value()) + " matches no file", false);
      settings_->emptyPatterns.push_back(pattern.value());
    }
    const ptrdiff_t origin = g.offset();
    for (const GlobMatch& match : found) {
      digest_.Add(match.source);
      // A source a File lists is that File, with its own parameters. (What a
      // pattern finds is named in normal form.)
      if (!sources->insert(match.source).second) continue;
      std::string output;
      if (!OutputFor(g, match, &output)) return;
      auto twin = objects_.emplace(NormalizePath(output), match.source);
      if (!twin.second) {
        Report(g, g.attribute("Output"),
               "the sources " + twin.first->second + " and " + match.source +
                   " would both make the object " + output);
        continue;
      }
      XmlNode file = g.parent().InsertChildBefore("File", g, origin);
      file.AddAttribute("FileType", g.attribute("FileType").value());
      file.AddAttribute("RelativePath", match.source);
      file.AddAttribute("Output", output);
      for (const XmlNode& own : g.children()) file.AppendCopy(own);
      files->push_back(file);
    }
    g.parent().RemoveChild(g);
  }

  // A File's own CParam and AsmParam: variables of the configuration each
  // attribute names, and $(CParam) or $(AsmParam) for its text.
  void LayOwnParameters(const XmlNode& file) {
    for (XmlNode own : file.children()) {
      const std::string element = own.name();
      if (element != "CParam" && element != "AsmParam") continue;
      for (XmlAttribute a : own.attributes()) {
        auto variables = configurations_.find(a.name());
        if (variables == configurations_.end()) continue;  // the checks name it
        Variables withParameters = variables->second;
        VariableUses& uses = settings_->uses[a.name()];
        std::vector<std::string> named = NamedIn(a.value(), variables->second);
        for (const char* parameter : {"CParam", "AsmParam"}) {
          withParameters.Define(parameter, parameters_[a.name()][parameter]);
          if (std::string(a.value()).find("$(" + std::string(parameter) + ")") == std::string::npos)
            continue;
          const std::vector<std::string>& taken = uses.parameters[parameter];
          named.insert(named.end(), taken.begin(), taken.end());
        }
        uses.files[os::NativePath(file.attribute("RelativePath").value())] = named;
        Expand(own, a, withParameters);
        AsCommandLine(a);
      }
    }
  }

  ProjectXml& xml_;
  const std::string& path_;
  const std::string& directory_;
  const RunSettings& run_;
  ProjectSettings* settings_;
  Variables project_;
  std::map<std::string, Variables> configurations_;  // by Name
  // Each configuration's CParam, AsmParam and LinkParam, expanded.
  std::map<std::string, std::map<std::string, std::string>> parameters_;
  std::unordered_map<std::string, std::string> objects_;  // each object's source, by its Output
  // The <Variable> and <Step> elements, taken out when all is laid.
  std::vector<XmlNode> taken_;
  Digest digest_;
  std::vector<Problem> problems_;
};

}  // namespace

// The caller has to look through the result for errors. The tree and settings have been changed by
// then, even when there are some.
std::vector<Problem> ApplySettings(ProjectXml& xml, const std::string& path,
                                   const std::string& directory, const RunSettings& run,
                                   ProjectSettings* settings) {
  return Layout(xml, path, directory, run, settings).Run();
}

}  // namespace orlix
