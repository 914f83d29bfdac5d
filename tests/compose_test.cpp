/*
 * Composes tool commands for a table of small projects and compares the resulting text exactly,
 * down to a trailing space. Each row describes one element, its parameters and the configuration
 * asked for, and the single test builds a new document from it. ComposeCommand runs first and
 * ComposeFileCommand then writes into the same String, so the second call must also clear what the
 * first one left. The two differ mainly when parameters are missing: the first gives the bare tool
 * and a space, the second a message.
 */
#include "commands/compose.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "boundary/project_node.h"
#include "host/document.h"

namespace orlix {
namespace {

using Attributes = std::vector<std::pair<const char*, const char*>>;

// One File (or another element) and the project around it. The project has
// these configurations under "Configurations" unless a row says otherwise:
//   Configuration Name="Debug"    CParam="-cfg" AsmParam="-asm" LinkParam="-link"
//   Configuration Name="Empty"    CParam=""
//   Configuration Name="NoParams"
//   Configuration                 CParam="-nameless"
//   Linking       Name="LinkOnly" CParam="-other" LinkParam="-other-link"
struct Row {
  const char* name;
  const char* element;     // "File", another element's name, or "OrlixProject" for the root
  const char* fileType;    // null: no FileType attribute
  const char* ownElement;  // null: the File has no parameter child
  // Each pair is a configuration's name and the parameters for it. A null value makes an attribute
  // without a buffer, which counts as present but empty.
  Attributes own;          // that child's attributes
  const char* configuration;
  const char* forBuild;    // what ComposeCommand gives
  // The root rows hold null as well, but the test moves on before it would use it.
  const char* forCompile;  // what ComposeFileCommand gives; null: no command
  // The defaults let most rows stop early; a row that sets the compiler has to give this value
  // too.
  bool withConfigurations = true;
  const char* compiler = "cc";
};

const char* const M = kMissingParameter;

// An own CParam or AsmParam child, whichever fits the file's type, is looked at first and decides
// alone: with {"Release", "-r"} and Debug asked for, the result is "cc " and not "cc -cfg".
// Configuration names match in any case, so "dEBUG" finds Debug, but own attributes match exactly,
// so "debug" does not serve Debug. An empty parameter is not a missing one: the first gives "cc "
// in both columns, the second M in the compile column. The type is read as a leading number, so "
// 2" and "2x" are 2 while "x2" is no type.
const Row kRows[] = {
    {"type 1 from its configuration", "File", "1", nullptr, {}, "Debug", "cc -cfg", "cc -cfg"},
    {"configuration name in any case", "File", "1", nullptr, {}, "dEBUG", "cc -cfg", "cc -cfg"},
    {"own parameters win",
     "File",
     "1",
     "CParam",
     {{"Debug", "-own"}},
     "Debug",
     "cc -own",
     "cc -own"},
    {"own attribute in exact case only",
     "File",
     "1",
     "CParam",
     {{"debug", "-own"}},
     "Debug",
     "cc ",
     M},
    {"own element decides alone", "File", "1", "CParam", {{"Release", "-r"}}, "Debug", "cc ", M},
    {"own parameter empty", "File", "1", "CParam", {{"Debug", ""}}, "Debug", "cc ", "cc "},
    {"own parameter without a buffer",
     "File",
     "1",
     "CParam",
     {{"Debug", nullptr}},
     "Debug",
     "cc ",
     "cc "},
    {"own element without attributes", "File", "1", "CParam", {}, "Debug", "cc ", M},
    {"own element name in exact case",
     "File",
     "1",
     "cparam",
     {{"Debug", "-own"}},
     "Debug",
     "cc -cfg",
     "cc -cfg"},
    {"type 2 assembles", "File", "2", nullptr, {}, "Debug", "as -asm", nullptr},
    {"type 2 own parameters",
     "File",
     "2",
     "AsmParam",
     {{"Debug", "-a"}},
     "Debug",
     "as -a",
     nullptr},
    {"type 2 ignores CParam",
     "File",
     "2",
     "CParam",
     {{"Debug", "-c"}},
     "Debug",
     "as -asm",
     nullptr},
    {"type 3 alternative compiler", "File", "3", nullptr, {}, "Debug", "c++ -cfg", "c++ -cfg"},
    {"type 1 ignores AsmParam",
     "File",
     "1",
     "AsmParam",
     {{"Debug", "-a"}},
     "Debug",
     "cc -cfg",
     "cc -cfg"},
    {"type blank then 2", "File", " 2", nullptr, {}, "Debug", "as -asm", nullptr},
    {"type 2 then letters", "File", "2x", nullptr, {}, "Debug", "as -asm", nullptr},
    {"type letter first", "File", "x2", nullptr, {}, "Debug", "", nullptr},
    {"type 0", "File", "0", nullptr, {}, "Debug", "", nullptr},
    {"type 4", "File", "4", nullptr, {}, "Debug", "", nullptr},
    {"type absent", "File", nullptr, nullptr, {}, "Debug", "", nullptr},
    {"type beyond 32 bits", "File", "99999999999", nullptr, {}, "Debug", "", nullptr},
    {"no configuration matches", "File", "1", nullptr, {}, "Nowhere", "cc ", M},
    {"configuration without CParam", "File", "1", nullptr, {}, "NoParams", "cc ", M},
    {"configuration with empty CParam", "File", "1", nullptr, {}, "Empty", "cc ", "cc "},
    {"files see only Configuration elements", "File", "1", nullptr, {}, "LinkOnly", "cc ", M},
    {"no Configurations", "File", "1", nullptr, {}, "Debug", "cc ", M, false},
    {"no Configurations, own parameters",
     "File",
     "1",
     "CParam",
     {{"Debug", "-o"}},
     "Debug",
     "cc -o",
     "cc -o",
     false},
    {"empty compiler path", "File", "1", nullptr, {}, "Debug", " -cfg", " -cfg", true, ""},
    {"file in another case", "FILE", "1", nullptr, {}, "Debug", "cc -cfg", "cc -cfg"},
    {"another element", "Folder", "1", nullptr, {}, "Debug", "", "cc -cfg"},
    {"root links", "OrlixProject", nullptr, nullptr, {}, "Debug", "ld -link", nullptr},
    {"root in any case", "orlixPROJECT", nullptr, nullptr, {}, "debug", "ld -link", nullptr},
    {"root finds any element",
     "OrlixProject",
     nullptr,
     nullptr,
     {},
     "LinkOnly",
     "ld -other-link",
     nullptr},
    {"root without LinkParam", "OrlixProject", nullptr, nullptr, {}, "NoParams", "ld ", nullptr},
    {"root with no match", "OrlixProject", nullptr, nullptr, {}, "Nowhere", "", nullptr},
    {"root without Configurations",
     "OrlixProject",
     nullptr,
     nullptr,
     {},
     "Debug",
     "",
     nullptr,
     false},
};

TEST(Compose, EveryRowOfBothCompositions) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    Document doc;
    // Compared in any case, so that "orlixPROJECT" becomes the root itself and not an element
    // below one.
    bool isRoot = EqualsIgnoreCase(row.element, "OrlixProject");
    ProjectNode* root = doc.Add(nullptr, isRoot ? row.element : "OrlixProject");
    ProjectNode* node = root;
    if (!isRoot) {
      node = doc.Add(doc.Add(root, "Files"), row.element);
      // Left out when null, since an absent attribute is a case of its own.
      if (row.fileType != nullptr) doc.SetAttribute(node, "FileType", row.fileType);
      doc.SetAttribute(node, "RelativePath", "src.c");
      // The child is added even when it has no attributes, because its mere presence keeps the
      // configuration's parameters from being used.
      if (row.ownElement != nullptr) {
        ProjectNode* own = doc.Add(node, row.ownElement);
        for (const auto& a : row.own) doc.SetAttribute(own, a.first, a.second);
      }
    }
    if (row.withConfigurations) {
      ProjectNode* configurations = doc.Add(root, "Configurations");
      ProjectNode* debug = doc.Add(configurations, "Configuration");
      doc.SetAttribute(debug, "Name", "Debug");
      doc.SetAttribute(debug, "CParam", "-cfg");
      doc.SetAttribute(debug, "AsmParam", "-asm");
      doc.SetAttribute(debug, "LinkParam", "-link");
      ProjectNode* empty = doc.Add(configurations, "Configuration");
      doc.SetAttribute(empty, "Name", "Empty");
      doc.SetAttribute(empty, "CParam", "");
      // It matches by name but has no CParam, so a compile gives M; Empty above has one without
      // text and gives "cc ".
      doc.SetAttribute(doc.Add(configurations, "Configuration"), "Name", "NoParams");
      // Without a Name it can match no request, so "-nameless" appears in no expected command.
      doc.SetAttribute(doc.Add(configurations, "Configuration"), "CParam", "-nameless");
      // Files pass over this element because it is not a Configuration, so LinkOnly gives them no
      // parameters. The root accepts an element of another name and links with "-other-link".
      ProjectNode* linking = doc.Add(configurations, "Linking");
      doc.SetAttribute(linking, "Name", "LinkOnly");
      doc.SetAttribute(linking, "CParam", "-other");
      doc.SetAttribute(linking, "LinkParam", "-other-link");
    }

    // As the rows show, type 1 takes the first path, type 3 the second, type 2 the third and the
    // root the last.
    ToolPaths tools = {row.compiler, "c++", "as", "ld"};
    // Starts with text, so that a composition which leaves the command untouched shows as "stale"
    // and does not pass for an empty result.
    String command("stale");
    ComposeCommand(tools, root, row.configuration, node, &command);
    EXPECT_EQ(std::string(command.text()), row.forBuild);
    // An empty expectation means that no text is held at all, whereas "cc " with nothing after it
    // is still a command.
    EXPECT_EQ(command.HoldsText(), *row.forBuild != '\0');

    if (isRoot) continue;
    // The command still holds the first result. For a type 2 file that is "as -asm", and the call
    // must return false and leave it empty. The element's name plays no part here: Folder composes
    // "cc -cfg", though ComposeCommand gave nothing for it.
    bool composed = ComposeFileCommand(tools, root, row.configuration, node, &command);
    EXPECT_EQ(composed, row.forCompile != nullptr);
    EXPECT_STREQ(command.text(), row.forCompile != nullptr ? row.forCompile : "");
  }
}

}  // namespace
}  // namespace orlix
