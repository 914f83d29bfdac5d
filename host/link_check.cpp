#include "host/link_check.h"

#include <algorithm>

#include "depend/paths.h"
#include "host/command_text.h"
#include "host/link.h"
#include "host/output_check.h"
#include "host/outputs.h"
#include "host/path_names.h"
#include "host/placeholders.h"
#include "host/project_xml.h"
#include "host/tool_search.h"
#include "platform/os.h"

namespace orlix {

namespace {

class LinkChecker {
 public:
  // Dereferences project.xml, so a project from LoadKeptLayout, whose xml stays null, must not
  // come here. The project and its xml are only referenced and must outlive the checker.
  LinkChecker(const ProjectFile& project, const std::string& configuration)
      : project_(project), xml_(*project.xml), configuration_(configuration) {}

  std::vector<Problem> Run() {
    const XmlNode c = xml_.Configuration(configuration_);
    // A configuration the XML lacks gives an empty list, as one without problems does.
    if (!c) return problems_;
    const XmlAttribute link = c.attribute("LinkParam");
    if (!link) {
      if (HasFiles())
        Report(c, link,
               "the configuration " + configuration_ +
                   " has Files but no LinkParam: " + project_.toolchain.linker +
                   " would run without arguments (write LinkParam=\"$(Objects) -o "
                   "$(Config)/NAME\")");
    } else if (PlaceholdersHaveValues(c, link)) {
      CheckOutputs(c, link);
    }
    return problems_;
  }

 private:
  void Report(const XmlNode& element, const XmlAttribute& attribute, const std::string& message,
              bool error = true) {
    problems_.push_back(ProblemAt(project_, element, attribute, message, error));
  }

  bool HasFiles() const {
    // Files of other types give the link no object, so a configuration with only those may go
    // without LinkParam.
    return std::any_of(project_.files.begin(), project_.files.end(),
                       [](const SourceFile& f) { return IsBuiltType(f.type); });
  }

  // The link has no one source or object: $(Source) and $(Object) would be
  // filled in with nothing.
  bool PlaceholdersHaveValues(const XmlNode& c, const XmlAttribute& link) {
    // Goes on after a hit, so that $(Source) and $(Object) in one LinkParam are both reported.
    bool all = true;
    for (const std::string& name : PlaceholderNames(link.value())) {
      if (name != "Source" && name != "Object") continue;
      Report(c, link,
             "$(" + name + ") has no value in LinkParam: the link has no one " +
                 (name == "Source" ? "source" : "object") + " (all the objects are $(Objects))");
      all = false;
    }
    return all;
  }

  // What the link's command writes: one file that it names, and not one
  // the build reads or makes otherwise.
  void CheckOutputs(const XmlNode& c, const XmlAttribute& link) {
    std::vector<std::string> objects;
    for (const SourceFile& f : project_.files) {
      if (IsBuiltType(f.type)) objects.push_back(ObjectPathOf(configuration_, f.output.c_str()));
    }
    Placeholders values(configuration_, project_.directory, std::move(objects));
    std::string expanded, error;
    if (!values.Expand(link.value(), "", "", &expanded, &error)) return;  // said where it stands
    const ToolCommand linker = SplitTool(project_.toolchain.linker);
    std::vector<std::string> words = SplitShellWords(linker.arguments + " " + expanded);
    words.insert(words.begin(), linker.program);
    const LinkerKind kind = KindOfLinker(words);
    const std::vector<std::string> outputs = WrittenByLink(words);
    // Another tool that names no output runs whenever a File is compiled:
    // nothing else can tell it is out of date.
    if (outputs.empty()) {
      if (kind == LinkerKind::kArchiver)
        Report(c, link,
               "LinkParam names no archive: " + linker.program +
                   " takes its operation letters, then the archive (rcs $(Config)/libNAME.a "
                   "$(Objects))");
      return;
    }
    if (outputs.size() > 1) {
      Report(c, link,
             "LinkParam names its output twice (" + outputs[0] + " and " + outputs[1] +
                 "): write one -o");
      return;
    }
    if (kind == LinkerKind::kGccLike && OutputOf(expanded).empty()) {
      Report(c, link,
             "LinkParam names no output: " + linker.program +
                 " will write a.out in the project's directory (write -o $(Config)/NAME)",
             false);
    }
    // A File that is not built is a mistake said where it stands.
    if (project_.files.empty() && !NamesAFile(LinkInputsOf(words, outputs[0]))) {
      Report(c, link, "the link has no input, as " + WhyNoObjects() +
                          ": it would write " + outputs[0] + " from nothing");
      return;
    }
    CheckOutputIsNoInput(c, link, outputs[0]);
  }

  // Whether one of the words of the link that may name a file it reads
  // names one that is there (an operation's word of a tool of its own is
  // none), from the project's directory, where the link runs.
  bool NamesAFile(const std::vector<std::string>& words) const {
    return std::any_of(words.begin(), words.end(), [this](const std::string& word) {
      os::FileIdentity identity;
      return os::StatPath(JoinPath(project_.directory, word), &identity) != os::FileKind::kMissing;
    });
  }

  // Why the project has no objects: the patterns that matched nothing, or
  // none there.
  std::string WhyNoObjects() const {
    const std::vector<std::string>& empty = project_.settings.emptyPatterns;
    if (empty.empty()) return "the project has no Files and LinkParam names none";
    std::string named;
    for (size_t p = 0; p < empty.size(); ++p)
      named += (p == 0 ? "" : p + 1 == empty.size() ? " and " : ", ") + empty[p];
    return (empty.size() == 1 ? "the pattern " + named + " matches" : "the patterns " + named +
                                                                          " match") +
           " no file and LinkParam names no other";
  }

  void CheckOutputIsNoInput(const XmlNode& c, const XmlAttribute& link, const std::string& output) {
    // The linker runs in the project's directory.
    const std::string file = project_.path.substr(NameStart(project_.path));
    const std::string ours = NotOursToWrite(
        PathKey(NormalizePath(JoinPath(project_.directory, output))), "the link's output " + output,
        PathKey(NormalizePath(JoinPath(project_.directory, file))));
    if (!ours.empty()) {
      Report(c, link, ours);
      return;
    }
    const std::string normal = NormalizePath(output);
    for (const SourceFile& f : project_.files) {
      if (!IsBuiltType(f.type)) continue;
      std::string what;
      if (NormalizePath(f.source) == normal) what = "one of the project's sources";
      if (NormalizePath(ObjectPathOf(configuration_, f.output.c_str())) == normal)
        what = "the object of " + f.source;
      if (what.empty()) continue;
      Report(c, link,
             "the link's output " + output + " is " + what + ": the link would overwrite it");
      return;
    }
  }

  const ProjectFile& project_;
  const ProjectXml& xml_;
  const std::string configuration_;
  std::vector<Problem> problems_;
};

}  // namespace

std::vector<Problem> CheckLink(const ProjectFile& project, const std::string& configuration) {
  return LinkChecker(project, configuration).Run();
}

}  // namespace orlix
