// The workspace file: what it lists, its mistakes, and what a build of some
// of its projects takes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/workspace_file.h"
#include "tests/support/test_support.h"

namespace orlix {
namespace {

// A directory with lib/lib.oxp, app/app.oxp and tool/tool.oxp, and a link
// to the app's project file.
class WorkspaceFile : public ::testing::Test {
 protected:
  // Each project file is an empty <OrlixProject/>, which is enough because these tests load and
  // choose projects but build none of them.
  void SetUp() override {
    for (const char* name : {"lib", "app", "tool"}) {
      test::MakeDirectory(dir_ / name);
      test::WriteFile(dir_ / (std::string(name) + "/" + name + ".oxp"), "<OrlixProject/>");
    }
    // The target is relative, so it resolves from the directory that holds the link: linked.oxp
    // leads to app/app.oxp beside it, the same file under a second path.
    ASSERT_EQ(symlink("app/app.oxp", (dir_ / "linked.oxp").c_str()), 0);
  }

  // Loads a workspace whose root holds body and has the attributes root;
  // error holds what it said.
  bool Load(const std::string& body, Workspace* workspace, std::string* error,
            const std::string& root = "") {
    test::WriteFile(dir_ / "ws.oxw",
                    "<OrlixWorkspace" + root + ">\n" + body + "</OrlixWorkspace>\n");
    return LoadWorkspaceFile(dir_ / "ws.oxw", workspace, error);
  }

  // Turns indices into workspace.projects into names and keeps their order, so a comparison with
  // the result checks the build order as well as the choice.
  std::vector<std::string> Names(const Workspace& workspace, const std::vector<size_t>& chosen) {
    std::vector<std::string> names;
    for (size_t p : chosen) names.push_back(workspace.projects[p].name);
    return names;
  }

  // GoogleTest makes a new fixture object for each test, so no test sees the ws.oxw of another.
  test::TempDir dir_;
};

// Covers loading and choosing together, since the choice works on the dependency indices that the
// loader filled in.
TEST_F(WorkspaceFile, ListsProjectsWithTheirDependencies) {
  Workspace ws;
  std::string error;
  // The root carries xmlns and xml:lang here, and the load must still succeed, although other
  // attributes of the root are mistakes.
  ASSERT_TRUE(
      Load("  <Project Path=\"app/app.oxp\" DependsOn=\"lib; util\"/>\n"
           "  <Project Path=\"lib/lib.oxp\" Configuration=\"Release\"/>\n"
           "  <Project Path=\"tool/tool.oxp\" Name=\"util\" DependsOn=\"lib lib\"/>\n",
           &ws, &error, " xmlns=\"urn:example\" xml:lang=\"en\""))
      << error;
  // Asserted, not expected, because the lines below index the projects.
  ASSERT_EQ(ws.projects.size(), 3u);
  EXPECT_EQ(ws.directory, dir_.path());
  EXPECT_EQ(ws.projects[0].name, "app");
  EXPECT_EQ(ws.projects[0].path, dir_ / "app/app.oxp");
  // Dependencies are held as indices in file order. Here lib is 1 and util, the Name given to
  // tool, is 2; both are listed after app, so a name may be used before its project appears.
  EXPECT_EQ(ws.projects[0].dependsOn, (std::vector<size_t>{1, 2}));
  // Line and column of the element's name: two blanks and the < take columns 1 to 3, so Project
  // begins at 4.
  EXPECT_EQ(ws.projects[0].where, dir_ / "ws.oxw:2:4");
  EXPECT_EQ(ws.projects[1].configuration, "Release");
  EXPECT_EQ(ws.projects[2].name, "util");
  EXPECT_EQ(ws.projects[2].dependsOn, std::vector<size_t>{1});  // once, however often named

  // An empty asked stands for every project. The order in chosen comes from the dependencies, not
  // from the request: util, lib gives lib, util.
  struct Case {
    const char* name;
    std::vector<std::string> asked;
    std::vector<std::string> chosen;
  } cases[] = {
      {"everything, each after what it depends on", {}, {"lib", "util", "app"}},
      {"one program takes its libraries", {"app"}, {"lib", "util", "app"}},
      {"a library alone", {"lib"}, {"lib"}},
      {"two that share a library", {"util", "lib"}, {"lib", "util"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<size_t> chosen;
    ASSERT_TRUE(ChooseProjects(ws, c.asked, &chosen, &error)) << error;
    EXPECT_EQ(Names(ws, chosen), c.chosen);
  }
  std::vector<size_t> chosen;
  // The name must match in full: ap is no short form of app, only near enough to be suggested.
  EXPECT_FALSE(ChooseProjects(ws, {"ap"}, &chosen, &error));
  EXPECT_EQ(error, "no project named ap in " + (dir_ / "ws.oxw") + "; did you mean app?");
}

TEST_F(WorkspaceFile, SaysEachMistakeWhereItStands) {
  const std::string ws = dir_ / "ws.oxw";
  struct Case {
    const char* name;
    // Columns point at the offending name. After <Project Path="lib/lib.oxp" the closing quote is
    // in column 27, so a next attribute stands at 2:29.
    std::string body;
    std::string error;
    std::string root = {};  // the attributes of <OrlixWorkspace>
  } cases[] = {
      {"a project file that is missing",
       "<Project Path=\"lib/lib.oxp\"/><Project Path=\"gone/gone.oxp\"/>\n",
       ws + ":2:39: error: no project file gone/gone.oxp (No such file or directory)"},
      {"a directory", "<Project Path=\"lib\"/>\n",
       ws + ":2:10: error: lib is not a regular file, not a project file"},
      {"one project twice, through a symbolic link",
       "<Project Path=\"app/app.oxp\"/>\n<Project Path=\"linked.oxp\"/>\n",
       ws + ":3:10: error: linked.oxp is the project file of app, listed at " + ws + ":2:2, again"},
      {"one project twice, by another path",
       "<Project Path=\"app/app.oxp\"/>\n<Project Path=\"lib/../app/app.oxp\" Name=\"b\"/>\n",
       ws + ":3:10: error: lib/../app/app.oxp is the project file of app, listed at " + ws +
           ":2:2, again"},
      {"two projects of one name",
       "<Project Path=\"app/app.oxp\" Name=\"x\"/>\n<Project Path=\"lib/lib.oxp\" Name=\"x\"/>\n",
       ws + ":3:2: error: two projects are named x: this one and the one listed at " + ws +
           ":2:2 (give one a Name)"},
      {"a dependency on no project",
       "<Project Path=\"app/app.oxp\" DependsOn=\"lbi\"/>\n<Project Path=\"lib/lib.oxp\"/>\n",
       ws + ":2:29: error: app depends on lbi, which is no project of the workspace (did you "
            "mean lib?)"},
      {"a cycle",
       "<Project Path=\"lib/lib.oxp\" DependsOn=\"tool\"/>\n"
       "<Project Path=\"app/app.oxp\" DependsOn=\"lib\"/>\n"
       "<Project Path=\"tool/tool.oxp\" DependsOn=\"app\"/>\n",
       ws + ":2:29: error: the projects depend on each other in a cycle: lib -> tool -> app -> "
            "lib"},
      {"a project that depends on itself", "<Project Path=\"lib/lib.oxp\" DependsOn=\"lib\"/>\n",
       ws + ":2:29: error: the projects depend on each other in a cycle: lib -> lib"},
      {"a misspelt attribute and an unknown element, each said",
       "<Project Path=\"lib/lib.oxp\" DependOn=\"x\"/>\n<Projekt/>\n",
       ws + ":2:29: error: DependOn is no attribute of a <Project> (did you mean DependsOn?)\n" +
           ws + ":3:2: error: <Projekt> is no element of a workspace (did you mean Project?)"},
      {"a project without a path", "<Project Name=\"x\"/>\n",
       ws + ":2:2: error: a <Project> needs the Path of its project file"},
      {"no project at all", "", ws + ": error: the workspace has no <Project>"},
      {"a build directory, which a workspace does not take", "<Project Path=\"lib/lib.oxp\"/>\n",
       ws + ":1:17: error: a workspace has no BuildDir: -B DIR builds each project in DIR/NAME, "
            "and a project's own BuildDir stands on its <OrlixProject>",
       " BuildDir=\"out\""},
      {"an attribute of the root, which reads none", "<Project Path=\"lib/lib.oxp\"/>\n",
       ws + ":1:17: error: Verison is no attribute of a workspace", " Verison=\"2\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace workspace;
    std::string error;
    EXPECT_FALSE(Load(c.body, &workspace, &error, c.root));
    // The whole text is compared, so an extra message fails the case too. Two mistakes are joined
    // by one line break, with none at the end.
    EXPECT_EQ(error, c.error);
  }
}

// No workspace file is read here, hence the empty path, and the project's name comes from its
// file.
TEST_F(WorkspaceFile, AProjectAloneIsAWorkspaceOfOne) {
  // The project's path is given relative to the current directory. It is kept as given, while the
  // workspace's directory is expected in full and with a trailing slash.
  test::InDirectory in(dir_.path());
  const Workspace ws = WorkspaceOf("app/app.oxp");
  EXPECT_EQ(ws.path, "");
  EXPECT_EQ(ws.directory, dir_ / "app/");
  ASSERT_EQ(ws.projects.size(), 1u);
  EXPECT_EQ(ws.projects[0].name, "app");
  EXPECT_EQ(ws.projects[0].path, "app/app.oxp");
  // The extension counts in either letter case, but a name that is nothing but the extension is no
  // workspace.
  EXPECT_TRUE(IsWorkspacePath("a/b.oxw") && IsWorkspacePath("B.OXW") && !IsWorkspacePath(".oxw") &&
              !IsWorkspacePath("b.oxp"));
}

}  // namespace
}  // namespace orlix
