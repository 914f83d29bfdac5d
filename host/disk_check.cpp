/*
 * Looks at the disk and at the tools already searched for, and turns what would stop a run into
 * problems placed in the project file. Each check first decides whether something is wrong, and
 * only then goes through ErrorAt, which may have to read the project again to know its places.
 * That is why the checks pass a function that finds the element instead of the element itself.
 */
#include "host/disk_check.h"

#include <algorithm>
#include <functional>

#include "host/path_names.h"
#include "host/project_xml.h"
#include "platform/os.h"

namespace orlix {

namespace {

// A mistake at attribute of the element that find finds in the project's
// file, read again for it when the project was laid out without it; at the
// file alone when it cannot be read.
Problem ErrorAt(const ProjectFile& project, const std::function<XmlNode(const ProjectFile&)>& find,
                const char* attribute, const std::string& message) {
  // This may be another ProjectFile than project, so find must take its element from the one it is
  // given; a node or pointer from project would not belong to it.
  const ProjectFile* placed = WithPlaces(project);
  if (placed == nullptr) return {project.path, message, true};
  const XmlNode element = find(*placed);
  return ProblemAt(*placed, element, element.attribute(attribute), message);
}

}  // namespace

std::vector<Problem> MissingTools(const ProjectFile& project,
                                  const std::vector<const Tool*>& used) {
  std::vector<Problem> problems;
  const auto toolchain = [](const ProjectFile& placed) {
    const XmlNode root = placed.xml->document.root();
    // Without a Toolchain element the problem is placed at the root, so it still has an element to
    // point to.
    return root.child("Toolchain") ? root.child("Toolchain") : root;
  };
  // Compared by address: two separate Tool objects with the same text are both reported.
  std::vector<const Tool*> told;
  for (const Tool* tool : used) {
    // Two FileTypes may share a tool: one mistake, one message.
    if (tool->found || std::find(told.begin(), told.end(), tool) != told.end()) continue;
    told.push_back(tool);
    // The whole text is quoted only when the command has arguments, since the program's name alone
    // may then not be recognised as the attribute's value.
    const std::string words =
        tool->command.arguments.empty() ? "" : " (the first word of \"" + tool->text + "\")";
    problems.push_back(ErrorAt(
        project, toolchain, tool->attribute,
        std::string(tool->attribute) + " " + tool->command.program + words + " " + tool->whyNot));
  }
  return problems;
}

std::vector<Problem> MissingSources(const ProjectFile& project,
                                    const std::vector<const SourceFile*>& files) {
  std::vector<Problem> problems;
  for (const SourceFile* file : files) {
    // Sources are named from the project's directory, wherever the build is.
    const std::string path =
        os::IsAbsolutePath(file->source) ? file->source : project.directory + file->source;
    os::FileIdentity identity;
    const os::FileKind kind = os::StatPath(path, &identity);
    if (kind == os::FileKind::kRegular) continue;
    // The position carries over to the project with places, where the pointer would not. It needs
    // file to point into project.files itself, not to a copy: a pointer to the third entry gives
    // 2.
    const size_t index = static_cast<size_t>(file - project.files.data());
    const auto element = [index](const ProjectFile& placed) {
      return placed.xml->elements.at(placed.files[index].node);
    };
    problems.push_back(ErrorAt(project, element, "RelativePath",
                               kind == os::FileKind::kMissing
                                   ? "the source " + file->source + " does not exist"
                                   : "the source " + file->source + " is no file"));
  }
  return problems;
}

std::vector<Problem> UnfitLinkOutput(const ProjectFile& project, const std::string& configuration,
                                     const std::string& output) {
  // The build directory is joined without a separator and so must bring its own: "out/" and "app"
  // give "out/app".
  const std::string path =
      output.empty() || os::IsAbsolutePath(output) ? output : project.settings.buildDir + output;
  if (output.empty()) return {};
  const LinkState state = LinkStateOf(path);
  // Any other state leaves this null and is no problem.
  const char* what = state == LinkState::kLink ? "a symbolic link: the link would write through it "
                                                 "into the file it points to; remove it"
                     : state == LinkState::kDirectory ? "a directory: no linker can write it"
                                                      : nullptr;
  if (what == nullptr) return {};
  const auto element = [&configuration](const ProjectFile& placed) {
    return placed.xml->Configuration(configuration);
  };
  return {ErrorAt(project, element, "LinkParam", "the link's output " + output + " is " + what)};
}

}  // namespace orlix
