// orlixmake building a workspace with the real gcc and ar: a static library
// and two programs that link it (a copy of examples/shapes), and workspaces
// made for the case.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/host_run.h"
#include "tests/support/test_support.h"

namespace orlix {
namespace {

namespace fs = std::filesystem;

using test::Orlixmake;
using test::Outcome;
using test::Ran;
using test::Steps;

// The steps of a full build, one list for each project, with paths as seen from the workspace's
// directory. Making the archive counts as a LINK, as making a program does.
const std::vector<std::string> kLibrary = {"CC libshapes/src/circle.c",
                                           "CC libshapes/src/rectangle.c",
                                           "LINK libshapes/Debug/libshapes.a"};
const std::vector<std::string> kArea = {"CC area/src/main.c", "LINK area/Debug/area"};
const std::vector<std::string> kReport = {"CC report/src/main.c", "LINK report/Debug/report"};

// Flattens the lists of several projects into one and passes it through Steps, as the tests do
// with a list written out, so that it can be compared with what Ran returns.
std::vector<std::string> Joined(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return Steps(all);
}

bool Has(const Outcome& outcome, const std::string& text) {
  return outcome.output.find(text) != std::string::npos;
}

class Workspace : public test::HostProject {
 protected:
  // Each test gets a fresh copy of the example, so its edits and outputs do not reach the others.
  // Paths are made by appending to project_, which therefore has to end in a slash.
  void SetUp() override { project_ = test::CopyOfShapes(dir_); }

  // Gives what the program printed on its standard output, or a marker if it did not exit with 0,
  // so that a comparison with the expected text fails visibly instead of reading a partial output.
  std::string RunProgram(const std::string& program) {
    const std::string out = dir_ / "out";
    // The quotes keep a path with blanks in one piece for the shell. A path with a single quote in
    // it would end them early.
    const std::string command = "'" + project_ + program + "' > '" + out + "'";
    return std::system(command.c_str()) == 0 ? test::ReadFile(out) : "(failed)";
  }
};

TEST_F(Workspace, BuildsALibraryAndItsProgramsInOneRunAndRelinksThemWhenItChanges) {
  // A workspace file beside a project file is what a build in its
  // directory builds.
  fs::copy(project_ + "area/area.oxp", project_ + "stray.oxp");
  // No argument names what to build, so the choice between shapes.oxw and stray.oxp is left to
  // orlixmake. Had it taken the stray project, the steps of the library and of report would be
  // absent below.
  Outcome first = Orlixmake(project_, {});
  ASSERT_EQ(first.exitCode, 0) << first.output;
  EXPECT_EQ(Ran(first), Joined({kLibrary, kArea, kReport}));
  // Two sources of the library and one of each program make 4 compiled. The archive and the two
  // programs make 3 linked.
  EXPECT_TRUE(Has(first, "4 compiled, 0 up to date, 0 failed, 3 linked")) << first.output;
  EXPECT_EQ(RunProgram("area/Debug/area"),
            "circle of radius 1: area 3.14\nrectangle 2 x 3: area 6.00\n");

  Outcome second = Orlixmake(project_, {});
  EXPECT_EQ(second.output, "orlixmake: no work to do\n");

  // A source of the library: the library and every program that links it.
  Edit("libshapes/src/rectangle.c", "return width * height;", "return width * height * 2;");
  Outcome third = Orlixmake(project_, {});
  ASSERT_EQ(third.exitCode, 0) << third.output;
  // Neither main.c is compiled again: a changed library costs the programs their links alone.
  EXPECT_EQ(Ran(third), Steps({"CC libshapes/src/rectangle.c", "LINK libshapes/Debug/libshapes.a",
                               "LINK area/Debug/area", "LINK report/Debug/report"}));
  // The area of the 2 x 3 rectangle goes from 6 to 2 * 3 * 2 = 12, which shows that the program
  // was linked with the new archive and not merely linked again.
  EXPECT_EQ(RunProgram("area/Debug/area"),
            "circle of radius 1: area 3.14\nrectangle 2 x 3: area 12.00\n");

  // Its header: every File that includes it, in every project.
  MakeNewer("libshapes/include/shapes.h");
  // The header belongs to libshapes, yet the sources of area and report are compiled again too, so
  // what a File includes is followed across projects.
  EXPECT_EQ(Ran(Orlixmake(project_, {})), Joined({kLibrary, kArea, kReport}));
}

TEST_F(Workspace, AProgramThatLinksAnotherProjectsObjectRelinksWhenItIsCompiledAgain) {
  // The object is newer than the program only once it is compiled again,
  // later in the run than the program's link is judged.
  Edit("report/report.oxp", "../libshapes/$(Config)/libshapes.a",
       "../libshapes/$(Config)/circle.o ../libshapes/$(Config)/rectangle.o");
  // This first build gives every object and program a state that the next run is judged against.
  ASSERT_EQ(Orlixmake(project_, {}).exitCode, 0);
  EXPECT_EQ(RunProgram("report/Debug/report"),
            "circle of radius 1: perimeter 6.28\nrectangle 2 x 3: perimeter 10.00\n");

  // The perimeter of the 2 x 3 rectangle goes from 2 * 5 = 10 to 4 * 5 = 20, so the output below
  // tells whether report took the new object.
  Edit("libshapes/src/rectangle.c", "return 2 * (width + height);", "return 4 * (width + height);");
  Outcome rebuilt = Orlixmake(project_, {});
  ASSERT_EQ(rebuilt.exitCode, 0) << rebuilt.output;
  // report is linked again because of rectangle.o, and area because of the archive made from it.
  // circle.c is untouched and is not compiled.
  EXPECT_EQ(Ran(rebuilt), Steps({"CC libshapes/src/rectangle.c", "LINK libshapes/Debug/libshapes.a",
                                 "LINK area/Debug/area", "LINK report/Debug/report"}));
  EXPECT_EQ(RunProgram("report/Debug/report"),
            "circle of radius 1: perimeter 6.28\nrectangle 2 x 3: perimeter 20.00\n");
  // Had report been left with the old object, this run would find it out of date. Nothing to do
  // means that one run was enough.
  EXPECT_EQ(Orlixmake(project_, {}).output, "orlixmake: no work to do\n");
}

TEST_F(Workspace, WhatACompileOrABuildOfOneProjectMadeStaysCurrentForTheWholeBuild) {
  ASSERT_EQ(Orlixmake(project_, {}).exitCode, 0);
  Edit("libshapes/src/circle.c", "double circle_area", "double  circle_area");
  EXPECT_EQ(Ran(Orlixmake(project_, {"compile", "libshapes/src/circle.c"})),
            Steps({"CC libshapes/src/circle.c"}));
  Outcome linked = Orlixmake(project_, {});
  EXPECT_EQ(Ran(linked), Steps({"LINK libshapes/Debug/libshapes.a", "LINK area/Debug/area",
                                "LINK report/Debug/report"}))
      << linked.output;

  Edit("area/src/main.c", "int main", "int  main");
  EXPECT_EQ(Ran(Orlixmake(project_, {"build", "area"})), Steps(kArea));
  // What area's compile recorded holds: a directory of its search that
  // changed since (a file that is no header made there) is nothing to it,
  // where the times alone would say a header may now shadow another.
  test::WriteFile(project_ + "libshapes/include/notes.txt", "");
  EXPECT_EQ(Orlixmake(project_, {}).output, "orlixmake: no work to do\n");
}

TEST_F(Workspace, BuildsOutOfTheTreeAsWrittenForTheTree) {
  // Each project's links write $(Config)/NAME, and the programs read
  // ../libshapes/$(Config)/libshapes.a: all of it goes to out/NAME.
  const std::string out = project_ + "out/";
  Outcome built = Orlixmake(project_, {"-B", "out"});
  ASSERT_EQ(built.exitCode, 0) << built.output;
  EXPECT_EQ(Ran(built), Steps({"CC libshapes/src/circle.c", "CC libshapes/src/rectangle.c",
                               "LINK " + out + "libshapes/Debug/libshapes.a", "CC area/src/main.c",
                               "LINK " + out + "area/Debug/area", "CC report/src/main.c",
                               "LINK " + out + "report/Debug/report"}));
  EXPECT_EQ(RunProgram("out/area/Debug/area"),
            "circle of radius 1: area 3.14\nrectangle 2 x 3: area 6.00\n");
  for (const char* project : {"libshapes", "area", "report"})
    EXPECT_FALSE(fs::exists(project_ + project + "/Debug")) << project;
  EXPECT_EQ(Orlixmake(project_, {"-B", "out"}).output, "orlixmake: no work to do\n");

  Edit("libshapes/src/rectangle.c", "return width * height;", "return width * height * 2;");
  EXPECT_EQ(Ran(Orlixmake(project_, {"-B", "out"})),
            Steps({"CC libshapes/src/rectangle.c", "LINK " + out + "libshapes/Debug/libshapes.a",
                   "LINK " + out + "area/Debug/area", "LINK " + out + "report/Debug/report"}));
  EXPECT_EQ(RunProgram("out/area/Debug/area"),
            "circle of radius 1: area 3.14\nrectangle 2 x 3: area 12.00\n");
  // In the tree, as before.
  ASSERT_EQ(Orlixmake(project_, {}).exitCode, 0);
  EXPECT_EQ(RunProgram("area/Debug/area"),
            "circle of radius 1: area 3.14\nrectangle 2 x 3: area 12.00\n");
}

TEST_F(Workspace, AProjectNamedBuildsWhatItDependsOnFirst) {
  // The workspace is named with -p here and found by orlixmake in the calls below. Both take the
  // project's name as an argument.
  Outcome area = Orlixmake(project_, {"-p", "shapes.oxw", "area"});
  ASSERT_EQ(area.exitCode, 0) << area.output;
  EXPECT_EQ(Ran(area), Joined({kLibrary, kArea}));
  // report depends on the library too, but the run before has built it, so just the two steps of
  // report are left.
  EXPECT_EQ(Ran(Orlixmake(project_, {"report"})), Steps(kReport));

  Outcome misspelt = Orlixmake(project_, {"aera"});
  // A name that fits no project exits with 2, as the other mistakes in what was asked or written
  // do. A step that fails gives 1.
  EXPECT_EQ(misspelt.exitCode, 2);
  EXPECT_EQ(misspelt.output,
            "orlixmake: error: no project named aera in shapes.oxw; did you mean area?\n");
}

TEST_F(Workspace, AFailureStopsOnlyTheLinksThatDependOnIt) {
  Edit("area/src/main.c", "int main", "syntax error int main");
  // With -k 0 the build goes on past the failure, so report is still built although area cannot
  // be.
  Outcome kept = Orlixmake(project_, {"-k", "0"});
  EXPECT_EQ(kept.exitCode, 1);
  EXPECT_TRUE(Has(kept, "FAILED: CC area/src/main.c")) << kept.output;
  // The failed compile is among the steps run. The link of area is not, since its object was never
  // made.
  EXPECT_EQ(Ran(kept), Joined({kLibrary, {"CC area/src/main.c"}, kReport}));
  EXPECT_TRUE(fs::exists(project_ + "report/Debug/report"));

  // A library that fails holds back every program's link.
  Edit("libshapes/src/circle.c", "double circle_area", "syntax error double circle_area");
  Outcome library = Orlixmake(project_, {"-k", "0"});
  EXPECT_EQ(library.exitCode, 1);
  // rectangle.c and the source of report are up to date from the run before. The source of area is
  // still broken and is tried again. No link follows: the archive lacks an object, and report's
  // link waits for the archive although an earlier report program exists.
  EXPECT_EQ(Ran(library), Steps({"CC libshapes/src/circle.c", "CC area/src/main.c"}));
  EXPECT_TRUE(Has(library, "build stopped")) << library.output;
}

TEST_F(Workspace, CheckAfterAFailureBesideALinkGivesOneAnswerEveryTime) {
  // area gets a second File, which compiles while its first fails; report
  // links meanwhile.
  test::WriteFile(project_ + "area/src/extra.c", "int extra(void) { return 1; }\n");
  Edit("area/area.oxp", "Output=\"main.o\"/>",
       "Output=\"main.o\"/><File FileType=\"1\" RelativePath=\"src/extra.c\" Output=\"extra.o\"/>");
  ASSERT_EQ(Orlixmake(project_, {}).exitCode, 0);
  Edit("area/src/main.c", "int main", "syntax error int main");
  Edit("libshapes/src/circle.c", "2 * kPi", "2.0 * kPi");
  EXPECT_EQ(Ran(Orlixmake(project_, {"-k", "0"})),
            Joined({{"CC libshapes/src/circle.c", "LINK libshapes/Debug/libshapes.a",
                     "CC area/src/main.c", "LINK report/Debug/report"}}));
  // Each check keeps what it read of the logs for the next one; what the
  // first read of area's log was taken for must be the log itself.
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE(run);
    Outcome check = Orlixmake(project_, {"check"});
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_EQ(check.output,
              "area/src/main.c\nLINK area/Debug/area\n"
              "orlixmake: 2 of 8 files out of date\n");
  }
  // A link that failed leaves the build to do, though every object is current.
  Edit("area/src/main.c", "syntax error int main", "int missing(void);\nint main");
  Edit("area/src/extra.c", "return 1;", "return missing();");
  EXPECT_EQ(Orlixmake(project_, {}).exitCode, 1);
  Outcome check = Orlixmake(project_, {"check"});
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_EQ(check.output, "LINK area/Debug/area\norlixmake: 1 of 8 files out of date\n");
}

TEST_F(Workspace, MistakesOfTheWorkspaceStopItBeforeAnythingRuns) {
  ASSERT_EQ(symlink("libshapes/libshapes.oxp", (project_ + "linked.oxp").c_str()), 0);
  struct Case {
    const char* name;
    std::string projects;
    std::string said;
  } cases[] = {
      {"a cycle",
       "<Project Path=\"libshapes/libshapes.oxp\" DependsOn=\"area\"/>\n"
       "<Project Path=\"area/area.oxp\" DependsOn=\"libshapes\"/>\n",
       "ws.oxw:2:41: error: the projects depend on each other in a cycle: libshapes -> area -> "
       "libshapes"},
      {"a missing project",
       "<Project Path=\"libshapes/libshapes.oxp\"/>\n<Project Path=\"gone/gone.oxp\"/>\n",
       "ws.oxw:3:10: error: no project file gone/gone.oxp (No such file or directory)"},
      {"a name that climbs out of the build directory",
       "<Project Path=\"libshapes/libshapes.oxp\" Name=\"../elsewhere\"/>\n",
       "ws.oxw:2:41: error: a project's Name is one name, as a directory's is, not "
       "\"../elsewhere\""},
      {"a project by a link and by its path",
       "<Project Path=\"libshapes/libshapes.oxp\"/>\n<Project Path=\"linked.oxp\"/>\n",
       "ws.oxw:3:10: error: linked.oxp is the project file of libshapes, listed at ws.oxw:2:2, "
       "again"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFile(project_ + "ws.oxw", "<OrlixWorkspace>\n" + c.projects + "</OrlixWorkspace>\n");
    Outcome outcome = Orlixmake(project_, {"-p", "ws.oxw"});
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_EQ(outcome.output, c.said + "\n");
    EXPECT_FALSE(fs::exists(project_ + "libshapes/Debug"));
  }
}

TEST_F(Workspace, AProjectsBuildDirectoryOutsideItsOwnIsAMistake) {
  // Outside the workspace too; -B DIR, the user's own choice, builds anywhere.
  Edit("area/area.oxp", "<OrlixProject>", "<OrlixProject BuildDir=\"../../out\">");
  Outcome outside = Orlixmake(project_, {});
  EXPECT_EQ(outside.exitCode, 2);
  EXPECT_TRUE(Has(outside,
                  "area.oxp:4:15: error: the build directory ../../out lies outside the "
                  "project's directory (-B builds anywhere)"))
      << outside.output;
  EXPECT_EQ(Ran(outside), Steps({}));
  EXPECT_FALSE(fs::exists(dir_ / "out"));
}

TEST_F(Workspace, EveryModeWorksOverTheWorkspace) {
  Outcome check = Orlixmake(project_, {"check"});
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_EQ(check.output,
            "libshapes/src/circle.c\nlibshapes/src/rectangle.c\nLINK libshapes/Debug/libshapes.a\n"
            "area/src/main.c\nLINK area/Debug/area\nreport/src/main.c\nLINK report/Debug/report\n"
            "orlixmake: 7 of 7 files out of date\n");

  Outcome commands = Orlixmake(project_, {"commands", "--compdb"});
  ASSERT_EQ(commands.exitCode, 0) << commands.output;
  const std::string database = test::ReadFile(project_ + "compile_commands.json");
  for (const char* project : {"libshapes", "area", "report"}) {
    EXPECT_NE(database.find("\"directory\": \"" + project_ + project + "\""), std::string::npos)
        << database;
  }
  EXPECT_TRUE(Has(commands, "(4 entries)"));

  ASSERT_EQ(Orlixmake(project_, {}).exitCode, 0);
  MakeNewer("libshapes/src/circle.c");
  Outcome explain = Orlixmake(project_, {"explain"});
  EXPECT_TRUE(Has(explain, "libshapes/src/circle.c: source ")) << explain.output;
  EXPECT_TRUE(Has(explain,
                  "link area/Debug/area: ../libshapes/Debug/libshapes.a is linked again "
                  "first"))
      << explain.output;

  Outcome compile = Orlixmake(project_, {"compile", "report/src/main.c"});
  EXPECT_EQ(Ran(compile), std::vector<std::string>{"CC report/src/main.c"});
  EXPECT_EQ(Ran(Orlixmake(project_, {"rebuild"})), Joined({kLibrary, kArea, kReport}));

  Outcome clean = Orlixmake(project_, {"clean"});
  ASSERT_EQ(clean.exitCode, 0) << clean.output;
  EXPECT_TRUE(Has(clean, "removed 5 files of libshapes/Debug")) << clean.output;
  for (const char* gone :
       {"libshapes/Debug/libshapes.a", "area/Debug/area", "report/Debug/main.o", ".orlixmake_deps"})
    EXPECT_FALSE(fs::exists(project_ + gone)) << gone;
}

// Two projects of one directory, each a program of its own source and of
// a source they share.
class SharedSources : public ::testing::Test {
 protected:
  // Writes projects a and b, and a workspace that lists them with no dependency between them. Both
  // compile common.c to common.o, which works because each has a BuildDir of its own, out-a and
  // out-b.
  void SetUp() override {
    const char* const kProject =
        "<OrlixProject BuildDir=\"out-%s\">\n"
        "  <Toolchain Linker=\"gcc\"/>\n"
        "  <Files>\n"
        "    <File FileType=\"1\" RelativePath=\"%s.c\" Output=\"%s.o\"/>\n"
        "    <File FileType=\"1\" RelativePath=\"common.c\" Output=\"common.o\"/>\n"
        "  </Files>\n"
        "  <Configurations>\n"
        "    <Configuration Name=\"Debug\" CParam=\"-c $(Source) -o $(Object)\"\n"
        "                   LinkParam=\"$(Objects) -o $(BuildDir)%s\"/>\n"
        "  </Configurations>\n"
        "</OrlixProject>\n";
    for (const char* name : {"a", "b"}) {
      char text[1024];
      // The template takes the name four times: for the build directory, the source, the object
      // and the program. A change to it has to keep the arguments in step, and the result has to
      // fit in text, as snprintf cuts a longer one short without failing here.
      std::snprintf(text, sizeof text, kProject, name, name, name, name);
      test::WriteFile(dir_ / (std::string(name) + ".oxp"), text);
      test::WriteFile(dir_ / (std::string(name) + ".c"),
                      "int common(void);\nint main(void) { return common(); }\n");
    }
    test::WriteFile(dir_ / "common.c", "int common(void) { return 0; }\n");
    test::WriteFile(dir_ / "ws.oxw",
                    "<OrlixWorkspace><Project Path=\"a.oxp\"/><Project Path=\"b.oxp\"/>"
                    "</OrlixWorkspace>\n");
  }

  test::TempDir dir_;
};

TEST_F(SharedSources, AreNamedByTheirProject) {
  Outcome build = Orlixmake(dir_.path(), {});
  ASSERT_EQ(build.exitCode, 0) << build.output;
  // A source that one project has is shown plainly, as a.c is. common.c is in both, so it gets the
  // project's name in front. The program is shown by its full path because its LinkParam begins
  // with $(BuildDir).
  EXPECT_EQ(Ran(build), Steps({"CC a.c", "CC a:common.c", "LINK " + (dir_ / "out-a/a"), "CC b.c",
                               "CC b:common.c", "LINK " + (dir_ / "out-b/b")}));

  // Compiling both or picking the first would hide the question, so a name that fits two projects
  // is refused, and the message shows the form that settles it.
  Outcome ambiguous = Orlixmake(dir_.path(), {"compile", "common.c"});
  EXPECT_EQ(ambiguous.exitCode, 2);
  EXPECT_EQ(ambiguous.output,
            "orlixmake: error: common.c is a File of a and b: name one, as a:common.c\n");
  // The form offered by the message is the one accepted here, and it compiles the object of b
  // without touching that of a.
  EXPECT_EQ(Ran(Orlixmake(dir_.path(), {"compile", "b:common.c"})),
            std::vector<std::string>{"CC b:common.c"});
}

TEST_F(SharedSources, OneDirectoryForTwoProjectsIsAMistake) {
  for (const char* name : {"a", "b"}) {
    const std::string path = dir_ / (std::string(name) + ".oxp");
    std::string text = test::ReadFile(path);
    // Takes the attribute and the blank before it out of each file. The length is measured on
    // out-a but fits out-b as well, since both names have one letter. Without a BuildDir the
    // projects fall back to a directory named after the configuration, Debug, which is then the
    // same for both.
    text.replace(text.find(" BuildDir"), std::string(" BuildDir=\"out-a\"").size(), "");
    test::WriteFile(path, text);
  }
  Outcome outcome = Orlixmake(dir_.path(), {});
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_TRUE(Has(outcome, "error: b builds in the directory of a's configuration Debug (" +
                               (dir_ / "Debug") + "), which would mix their logs and objects"))
      << outcome.output;
  // The clash is found before anything is built, so the directory in question is not even made.
  EXPECT_FALSE(fs::exists(dir_ / "Debug"));
}

TEST_F(SharedSources, OneDirectoryReachedThroughALinkIsAMistakeToo) {
  // b's build directory is a link to a's: one lock, which one run would
  // wait for itself to let go of.
  fs::create_directory(dir_ / "out-a");
  fs::create_directory_symlink("out-a", dir_ / "out-b");
  test::HostProcess host({}, dir_.path());
  Outcome outcome = host.Finish(std::chrono::seconds(20));
  EXPECT_EQ(outcome.exitCode, 2) << outcome.output;
  EXPECT_TRUE(Has(outcome, "error: b builds in the directory of a's configuration Debug (" +
                               (dir_ / "out-b/Debug") + ", through a link to " +
                               (dir_ / "out-a/Debug") +
                               "), which would mix their logs and objects"))
      << outcome.output;
  EXPECT_FALSE(fs::exists(dir_ / "out-a/Debug"));
}

TEST(Workspaces, TwoSharingAProjectBuildItOnce) {
  test::TempDir dir;
  const std::string shapes = test::CopyOfShapes(dir);
  test::WriteFile(shapes + "one.oxw",
                  "<OrlixWorkspace><Project Path=\"libshapes/libshapes.oxp\"/>"
                  "<Project Path=\"area/area.oxp\" DependsOn=\"libshapes\"/></OrlixWorkspace>\n");
  test::WriteFile(
      shapes + "two.oxw",
      "<OrlixWorkspace><Project Path=\"libshapes/libshapes.oxp\"/>"
      "<Project Path=\"report/report.oxp\" DependsOn=\"libshapes\"/></OrlixWorkspace>\n");
  EXPECT_EQ(Ran(Orlixmake(shapes, {"-p", "one.oxw"})), Joined({kLibrary, kArea}));
  // The library was built through the other workspace and still counts as up to date, so what is
  // known of a project's build does not depend on the workspace it was built from.
  EXPECT_EQ(Ran(Orlixmake(shapes, {"-p", "two.oxw"})), Steps(kReport));
}

TEST(Workspaces, FiveHundredProjectsOfOneFileEach) {
  test::TempDir dir;
  std::string workspace = "<OrlixWorkspace>\n";
  // Each project depends on the one before, which makes a chain 500 deep that the ordering has to
  // follow to its end. For p = 3, p3/p3.c holds "int f3;", it is archived as Debug/libp3.a, and
  // the project depends on p2. The first depends on nothing.
  for (int p = 0; p < 500; ++p) {
    const std::string name = "p" + std::to_string(p);
    test::MakeDirectory(dir / name);
    test::WriteFile(dir / (name + "/" + name + ".c"), "int f" + std::to_string(p) + ";\n");
    test::WriteFile(dir / (name + "/" + name + ".oxp"),
                    "<OrlixProject><Toolchain Linker=\"ar\"/><Files>"
                    "<File FileType=\"1\" RelativePath=\"" +
                        name + ".c\" Output=\"" + name +
                        ".o\"/></Files><Configurations><Configuration Name=\"Debug\" "
                        "CParam=\"-c $(Source) -o $(Object)\" LinkParam=\"rcs $(Config)/lib" +
                        name + ".a $(Objects)\"/></Configurations></OrlixProject>\n");
    workspace += "<Project Path=\"" + name + "/" + name + ".oxp\"" +
                 (p > 0 ? " DependsOn=\"p" + std::to_string(p - 1) + "\"" : "") + "/>\n";
  }
  test::WriteFile(dir / "big.oxw", workspace + "</OrlixWorkspace>\n");
  Outcome build = Orlixmake(dir.path(), {});
  // A failure could print a great deal for this many projects, so the message shows its first 2000
  // characters.
  ASSERT_EQ(build.exitCode, 0) << build.output.substr(0, 2000);
  EXPECT_TRUE(Has(build, "500 compiled, 0 up to date, 0 failed, 500 linked")) << build.output;
  // The second run has to find each of the 500 projects up to date, so no record of a build may be
  // lost among so many.
  EXPECT_EQ(Orlixmake(dir.path(), {}).output, "orlixmake: no work to do\n");
}

// What strace -ff saw of one process: the most of the descriptors it got
// while it had one thread, of those it made room for (fcntl F_DUPFD), and
// of those it or a thread of it got once it had two.
struct DescriptorsSeen {
  int room = -1;
  int afterThreads = -1;
};

// Reads the files of strace -ff -o log (log.PID, one for each process and
// thread) of the process pid.
DescriptorsSeen SeenByStrace(const std::string& log, const std::string& pid) {
  static const std::regex kCall(R"(^(\w+)\((.*)\)\s+=\s+(-?\d+))");
  static const std::regex kPipe(R"(\[(\d+), (\d+)\])");
  DescriptorsSeen seen;
  for (std::vector<std::string> next{pid}; !next.empty();) {
    const std::string tid = next.back();
    next.pop_back();
    bool threaded = tid != pid;
    std::istringstream lines(test::ReadFile(log + "." + tid));
    for (std::string line; std::getline(lines, line);) {
      std::smatch m;
      if (!std::regex_search(line, m, kCall)) continue;
      const std::string call = m[1], args = m[2];
      const int result = std::stoi(m[3]);
      if ((call == "clone" || call == "clone3") && args.find("CLONE_THREAD") != std::string::npos) {
        next.push_back(std::to_string(result));
        threaded = true;
        continue;
      }
      std::vector<int> got;
      std::smatch pipe;
      if ((call == "pipe2" || call == "socketpair") && std::regex_search(args, pipe, kPipe)) {
        got = {std::stoi(pipe[1]), std::stoi(pipe[2])};
      } else if (result >= 0 && (call == "openat" || call == "open" || call == "dup" ||
                                 call == "dup3" || call == "socket" || call == "eventfd2" ||
                                 (call == "fcntl" && args.find("F_DUPFD") != std::string::npos))) {
        got = {result};
      }
      for (int fd : got) {
        if (threaded) {
          seen.afterThreads = std::max(seen.afterThreads, fd);
        } else if (call == "fcntl") {
          seen.room = std::max(seen.room, fd);
        }
      }
    }
  }
  return seen;
}

// Growing the table of descriptors in a process of several threads waits
// for every thread: a no-op started from sh -c with descriptors left open
// took 18 to 36 ms against 3. Whatever the shell left open (a few low, so
// that the room's count moves; a block above one that is free), every
// descriptor the run gets once it has a second thread lies within the room
// it made while it had one.
TEST(WorkspaceNoOp, GrowsTheTableOfDescriptorsWhileItHasOneThread) {
  test::TempDir dir;
  const std::string shapes = test::CopyOfShapes(dir);
  const std::string log = dir / "strace";
  if (std::system(("strace -f -o '" + log + "' true 2> /dev/null").c_str()) != 0)
    GTEST_SKIP() << "strace cannot trace here";
  ASSERT_EQ(Orlixmake(shapes, {}).exitCode, 0);
  struct Case {
    const char* name;
    const char* open;  // what the shell opens before it starts orlixmake
  } cases[] = {
      {"3 and 4", "exec 3</dev/null 4</dev/null"},
      {"5 to 200", "for fd in $(seq 5 200); do eval \"exec $fd</dev/null\"; done"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir / "traced");
    test::MakeDirectory(dir / "traced");
    const std::string traced = dir / "traced/log";
    // From a shell whose own descriptors are closed first, as a fresh one's.
    const std::string command =
        "bash -c 'for fd in $(ls /proc/$$/fd); do [ $fd -gt 2 ] && eval \"exec $fd>&-\"; done; " +
        std::string(c.open) + "; exec strace -ff -o \"" + traced + "\"" +
        " -e trace=execve,clone,clone3,openat,open,fcntl,dup,dup3,pipe2,socket,socketpair,"
        "eventfd2 \"" +
        test::ExecutableDir() + "orlixmake\" -C \"" + shapes + "\"'";
    ASSERT_EQ(test::ThroughTheShell(command, dir), "orlixmake: no work to do\n");
    std::vector<std::string> pids;
    for (const fs::directory_entry& e : fs::directory_iterator(dir / "traced"))
      pids.push_back(e.path().extension().string().substr(1));
    // The process strace started is the one that ran orlixmake from the start.
    std::string pid;
    for (const std::string& p : pids) {
      if (test::ReadFile(traced + "." + p).compare(0, 7, "execve(") == 0) pid = p;
    }
    ASSERT_FALSE(pid.empty());
    const DescriptorsSeen seen = SeenByStrace(traced, pid);
    EXPECT_GT(seen.room, 0);
    EXPECT_GT(seen.afterThreads, 0);
    EXPECT_LE(seen.afterThreads, seen.room) << "the room made reached " << seen.room;
  }
}

}  // namespace
}  // namespace orlix
