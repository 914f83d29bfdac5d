// orlixmake building a copy of the example with the test tool as every
// tool: the same on every system, Windows under Wine included, where no
// compiler runs. A compile copies its source and the headers it includes
// into the object, the link joins the objects, so what a build made shows
// what it read.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/host_run.h"
#include "tests/support/test_support.h"

namespace orlix {
namespace {

namespace fs = std::filesystem;

using test::HostProcess;
using test::kEverything;
using test::Orlixmake;
using test::Outcome;
using test::Ran;
using test::Steps;

// Has to be the text with which the CParam in this example's hello.oxp begins, because CompileWith
// searches for it.
const char kCompile[] = "compile $(Source) -o $(Object)";

// Ran, with '/' for every '\\': a workspace shows its projects' paths from
// its own directory, with the system's separator.
std::vector<std::string> SlashedRan(const Outcome& outcome) {
  std::vector<std::string> ran = Ran(outcome);
  for (std::string& step : ran) step = test::Slashed(step);
  return ran;
}

class OmtoolBuild : public test::HostProject {
 protected:
  void SetUp() override { project_ = test::CopyOfExampleForOmtool(dir_.path()); }
  // The compile command of every C and C++ File, steps before and after.
  void CompileWith(const std::string& before, const std::string& after = "") {
    Edit("hello.oxp", std::string("CParam=\"") + kCompile,
         "CParam=\"" + before + " " + kCompile + " " + after);
  }
  // Built, with src/greet.h edited (see EditGreetKeepingItsSize) and
  // src/counter.cpp after it: src/counter.cpp, the third File, compiles
  // only once go.txt is there, and says so in waiting.txt, so that a build
  // that waits there has compiled the two Files before it, which include
  // src/greet.h.
  void BuiltThenEdited() {
    Edit("hello.oxp", "Output=\"counter.o\"/>",
         "Output=\"counter.o\"><CParam Debug=\"touch waiting.txt await go.txt $(CParam)\"/>"
         "</File>");
    test::WriteFile(project_ + "go.txt", "");
    // A time of whole seconds, which the C runtime of Windows can set again.
    test::SetModificationTime(project_ + "src/greet.h", std::time(nullptr) - 100, 0);
    ASSERT_EQ(Orlixmake(project_, {"build"}).exitCode, 0);
    EditGreetKeepingItsSize();
    Edit("src/counter.cpp", "#include", "/* edited */\n#include");
    for (const char* name : {"go.txt", "waiting.txt"}) fs::remove(project_ + name);
  }
  // An edit of src/greet.h that keeps its size, after which
  // PutBackTheOlderGreet puts the header back as it was, time and all, in
  // place (as cp -p does).
  void EditGreetKeepingItsSize() {
    greet_ = Read("src/greet.h");
    greetTime_ = fs::last_write_time(project_ + "src/greet.h");
    Edit("src/greet.h", "greeting", "greetinG");
  }
  void PutBackTheOlderGreet() {
    test::WriteFile(project_ + "src/greet.h", greet_);
    fs::last_write_time(project_ + "src/greet.h", greetTime_);
  }
  // Whether the objects that include src/greet.h hold it as it is now.
  void ExpectObjectsOfTheGreetAsItIs() {
    EXPECT_EQ(Read("Debug/greet.o"), Read("src/greet.c") + Read("src/greet.h"));
    EXPECT_NE(Read("Debug/main.o").find(Read("src/greet.h")), std::string::npos);
  }

  std::string greet_;
  fs::file_time_type greetTime_;
};

TEST_F(OmtoolBuild, BuildsIncrementallyAndRebuildsExactlyWhatAHeaderReaches) {
  Outcome first = Orlixmake(project_, {"build"});
  ASSERT_EQ(first.exitCode, 0) << first.output;
  EXPECT_EQ(Ran(first), kEverything);
  // The program is the objects joined, each its source and its headers.
  const std::string program = Read("Debug/hello");
  // Source first, then the header it includes; the link below joins the objects in the order of
  // the Files.
  EXPECT_EQ(Read("Debug/greet.o"), Read("src/greet.c") + Read("src/greet.h"));
  EXPECT_EQ(program, Read("Debug/main.o") + Read("Debug/greet.o") + Read("Debug/counter.o") +
                         Read("Debug/sum.o"));

  // No argument at all means build.
  Outcome again = Orlixmake(project_, {});
  EXPECT_EQ(again.exitCode, 0) << again.output;
  EXPECT_EQ(again.output, "orlixmake: no work to do\n");

  // Putting #endif back after the new text keeps the include guard closed.
  Edit("src/greet.h", "#endif", "/* edited */\n#endif");  // included by main.c and greet.c
  Outcome edited = Orlixmake(project_, {"build"});
  EXPECT_EQ(edited.exitCode, 0) << edited.output;
  // counter.cpp and sum.s do not include greet.h, so their objects stay; the link runs because two
  // of its inputs changed.
  EXPECT_EQ(Ran(edited), Steps({"CC src/main.c", "CC src/greet.c", "LINK Debug/hello"}));
  // The edited text has to travel from the header through an object into the program.
  EXPECT_NE(Read("Debug/hello").find("/* edited */"), std::string::npos);
}

TEST_F(OmtoolBuild, RunsToolsSideBySide) {
  // The sleep between the two stamps makes each compile last long enough for others to start
  // meanwhile.
  CompileWith("started stamps.txt sleep 300", "ended stamps.txt");
  Outcome outcome = Orlixmake(project_, {"build", "-j", "4"});
  ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
  // Not 4, though four slots are given: only the three C and C++ compiles leave stamps, and how
  // many of them overlap depends on the machine's scheduling.
  EXPECT_GE(test::MostAtOnce(project_ + "stamps.txt"), 2) << Read("stamps.txt");
}

TEST_F(OmtoolBuild, GoesOnAfterFailuresAsFarAsKSays) {
  // Every C and C++ compile fails, so no row leaves the project built and both can share it.
  CompileWith("warn broken exit 1");
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    // Exact only because of -j 1: with more slots, further tools could already be running when the
    // first one fails. With -k 0 the count is 3, for main.c, greet.c and counter.cpp.
    int failed;  // tools that ran and failed
  } cases[] = {
      {"stops at the first", {"build", "-j", "1"}, 1},
      {"never stops", {"build", "-j", "1", "-k", "0"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome outcome = Orlixmake(project_, c.arguments);
    EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
    size_t failed = 0;
    // The search sets at to the match it found; ++at then steps past its first letter, or the same
    // match would be found forever.
    for (size_t at = 0; (at = outcome.output.find("FAILED: ", at)) != std::string::npos; ++at)
      ++failed;
    EXPECT_EQ(failed, static_cast<size_t>(c.failed)) << outcome.output;
    EXPECT_NE(outcome.output.find("broken"), std::string::npos);
    // Even with -k 0 the link does not run, since objects it needs were not made.
    EXPECT_FALSE(fs::exists(project_ + "Debug/hello"));
  }
}

// The example as an IDE writes it: a command per File, the link naming
// each object.
class OmtoolCommandPerFile : public test::HostProject {
 protected:
  void SetUp() override {
    project_ = test::CopyOfExampleForOmtool(dir_.path(), test::ProjectShape::kCommandPerFile);
  }
};

TEST_F(OmtoolCommandPerFile, BuildsThenHasNoWorkThenRebuildsExactlyWhatAHeaderReaches) {
  Outcome first = Orlixmake(project_, {"build", "-j", "4"});
  ASSERT_EQ(first.exitCode, 0) << first.output;
  EXPECT_EQ(Ran(first), kEverything);
  EXPECT_EQ(Read("Debug/greet.o"), Read("src/greet.c") + Read("src/greet.h"));
  EXPECT_EQ(Orlixmake(project_, {}).output, "orlixmake: no work to do\n");

  Edit("src/greet.h", "#endif", "/* edited */\n#endif");  // included by main.c and greet.c
  Outcome one = Orlixmake(project_, {"compile", "src/greet.c"});
  ASSERT_EQ(one.exitCode, 0) << one.output;
  Outcome rest = Orlixmake(project_, {"build"});
  ASSERT_EQ(rest.exitCode, 0) << rest.output;
  EXPECT_EQ(Ran(rest), Steps({"CC src/main.c", "LINK Debug/hello"}));
  EXPECT_NE(Read("Debug/hello").find("/* edited */"), std::string::npos);
  EXPECT_EQ(Orlixmake(project_, {}).output, "orlixmake: no work to do\n");
}

TEST_F(OmtoolBuild, ExplainsCleansAndListsCommands) {
  Outcome commands = Orlixmake(project_, {"commands", "--compdb"});
  EXPECT_EQ(commands.exitCode, 0) << commands.output;
  // The search begins at the blank after the tool, whose path differs between systems.
  EXPECT_NE(test::Slashed(commands.output).find(" compile src/main.c -o Debug/main.o\n"),
            std::string::npos)
      << commands.output;
  const std::string database = Read("compile_commands.json");
  // The database holds the assembler source as well as the C and C++ ones.
  for (const char* source : {"src/main.c", "src/greet.c", "src/counter.cpp", "src/sum.s"})
    EXPECT_NE(database.find(std::string("\"file\": \"") + source), std::string::npos) << database;
  EXPECT_FALSE(fs::exists(project_ + "Debug/main.o"));  // nothing ran

  // A finished build first, so that the header edited next is the one thing out of date.
  ASSERT_EQ(Orlixmake(project_, {"build"}).exitCode, 0);
  Edit("src/counter.h", "#endif", "/* edited */\n#endif");
  Outcome explained = Orlixmake(project_, {"explain"});
  explained.output = test::Slashed(explained.output);
  EXPECT_NE(explained.output.find("src/counter.cpp"), std::string::npos) << explained.output;
  EXPECT_NE(explained.output.find("src/counter.h"), std::string::npos) << explained.output;
  // greet.c does not include counter.h, so it must not be mentioned.
  EXPECT_EQ(explained.output.find("src/greet.c"), std::string::npos) << explained.output;

  Outcome clean = Orlixmake(project_, {"clean"});
  EXPECT_EQ(clean.exitCode, 0) << clean.output;
  for (const char* made : {"Debug/main.o", "Debug/sum.o", "Debug/hello"})
    EXPECT_FALSE(fs::exists(project_ + made)) << made;
  EXPECT_TRUE(fs::exists(project_ + "src/main.c"));
  // The second clean finds that the first left nothing behind, and says so.
  EXPECT_NE(Orlixmake(project_, {"clean"}).output.find("nothing to clean"), std::string::npos);
}

TEST_F(OmtoolBuild, CheckListsTheLinkThatWouldRunAsExplainAndBuildDo) {
  Outcome fresh = Orlixmake(project_, {"check"});
  EXPECT_EQ(fresh.exitCode, 1);
  EXPECT_EQ(test::Slashed(fresh.output),
            "src/main.c\nsrc/greet.c\nsrc/counter.cpp\nsrc/sum.s\nLINK Debug/hello\n"
            "orlixmake: 5 of 5 files out of date\n");
  ASSERT_EQ(Orlixmake(project_, {"build"}).exitCode, 0);
  Outcome current = Orlixmake(project_, {"check"});
  EXPECT_EQ(current.exitCode, 0) << current.output;
  EXPECT_EQ(current.output, "orlixmake: 0 of 5 files out of date\n");

  // Every object is current; only the program is gone.
  fs::remove(project_ + "Debug/hello");
  Outcome check = Orlixmake(project_, {"check"});
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_EQ(test::Slashed(check.output), "LINK Debug/hello\norlixmake: 1 of 5 files out of date\n");
  EXPECT_EQ(test::Slashed(Orlixmake(project_, {"explain"}).output),
            "link Debug/hello: its output Debug/hello is missing\n");
  EXPECT_EQ(Ran(Orlixmake(project_, {"build"})), Steps({"LINK Debug/hello"}));
  EXPECT_EQ(Orlixmake(project_, {"check"}).exitCode, 0);
}

TEST_F(OmtoolBuild, OutOfTheTreeAFileTheLinkNamesIsLookedAtWhereItRuns) {
  test::WriteFile(project_ + "extra.txt", "extra\n");
  Edit("hello.oxp", "-o $(Config)/hello join $(Objects)",
       "-o $(BuildDir)$(Config)/hello join $(Objects) extra.txt");
  ASSERT_EQ(Orlixmake(project_, {"build", "-B", "out"}).exitCode, 0);
  EXPECT_EQ(Orlixmake(project_, {"build", "-B", "out"}).output, "orlixmake: no work to do\n");

  Edit("extra.txt", "extra", "edited");
  const std::string link = "LINK " + project_ + "out/Debug/hello";
  Outcome check = Orlixmake(project_, {"check", "-B", "out"});
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_EQ(test::Slashed(check.output),
            test::Slashed(link + "\norlixmake: 1 of 5 files out of date\n"));
  Outcome relinked = Orlixmake(project_, {"build", "-B", "out"});
  EXPECT_EQ(SlashedRan(relinked), std::vector<std::string>{test::Slashed(link)}) << relinked.output;
  const std::string program = Read("out/Debug/hello");
  EXPECT_EQ(program.substr(program.size() - 7), "edited\n");
}

TEST_F(OmtoolBuild, OutOfTheTreeTheLinkNamedFromTheProjectWritesInTheBuildDirectory) {
  // The link writes $(Config)/hello, as in the tree.
  Outcome built = Orlixmake(project_, {"build", "-B", "out"});
  ASSERT_EQ(built.exitCode, 0) << built.output;
  EXPECT_EQ(Read("out/Debug/hello"), Read("out/Debug/main.o") + Read("out/Debug/greet.o") +
                                         Read("out/Debug/counter.o") + Read("out/Debug/sum.o"));
  EXPECT_FALSE(fs::exists(project_ + "Debug"));
  EXPECT_EQ(Orlixmake(project_, {"build", "-B", "out"}).output, "orlixmake: no work to do\n");
  fs::remove(project_ + "out/Debug/hello");
  EXPECT_EQ(Orlixmake(project_, {"check", "-B", "out"}).exitCode, 1);

  Outcome inTree = Orlixmake(project_, {"build"});
  ASSERT_EQ(inTree.exitCode, 0) << inTree.output;
  EXPECT_EQ(Ran(inTree), kEverything);
  EXPECT_TRUE(fs::exists(project_ + "Debug/hello"));
}

// Mistakes of the project's root and of its patterns, each said once where
// it stands, with exit 2: nothing runs, and the good program a build made
// before stays.
TEST_F(OmtoolBuild, MistakesOfTheRootAndOfPatternsRunNothing) {
  const std::string main = "    <File FileType=\"1\" RelativePath=\"src/main.c\" Output=\"main.o\"/>";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> edits;  // of hello.oxp
    std::string said;  // after "hello.oxp:", up to the last line
  } cases[] = {
      {"a misspelt attribute of the root",
       {{"<OrlixProject>", "<OrlixProject BuildDri=\"build\">"}},
       "2:15: error: unknown attribute BuildDri of <OrlixProject>; did you mean BuildDir?\n"},
      {"a pattern's mistake, said once for the sources it matches",
       {{main, "    <Glob FileType=\"4\" Pattern=\"src/*.h\" Output=\"h/$(Stem).o\"/>" + main}},
       "5:11: error: unknown FileType \"4\" (1 C, 2 assembly, 3 C++)\n"},
      {"a misspelt parameter that names a variable, said alone",
       {{"<Files>", "<Variable Name=\"DEFS\" Value=\"-DX\"/><Files>"},
        {"CParam=\"compile $(Source) -o $(Object)\"",
         "CParm=\"compile $(Source) -o $(Object) $(DEFS)\""}},
       "11:33: error: unknown attribute CParm of <Configuration>; did you mean CParam?\n"
       "hello.oxp:11:6: error: the configuration Debug has no CParam, so the tool of src/main.c "
       "and of every File without its own would run without parameters\n"},
      {"a pattern that leaves the link nothing to join",
       {{main, "    <Glob FileType=\"1\" Pattern=\"source/*.c\"/>"},
        {"    <File FileType=\"1\" RelativePath=\"src/greet.c\" Output=\"greet.o\"/>", ""},
        {"    <File FileType=\"3\" RelativePath=\"src/counter.cpp\" Output=\"counter.o\"/>", ""},
        {"    <File FileType=\"2\" RelativePath=\"src/sum.s\" Output=\"sum.o\"/>", ""}},
       "5:24: warning: the pattern source/*.c matches no file\n"
       "hello.oxp:11:115: error: the link has no input, as the pattern source/*.c matches no "
       "file and LinkParam names no other: it would write Debug/hello from nothing\n"},
  };
  ASSERT_EQ(Orlixmake(project_, {"build"}).exitCode, 0);
  const std::string original = Read("hello.oxp"), program = Read("Debug/hello");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = original;
    for (const auto& [from, to] : c.edits) text.replace(text.find(from), from.size(), to);
    test::WriteFile(project_ + "hello.oxp", text);
    Outcome outcome = Orlixmake(project_, {"build"});
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_EQ(test::Slashed(outcome.output),
              "hello.oxp:" + c.said +
                  "orlixmake: error: the project file has mistakes; nothing was run\n");
    EXPECT_EQ(Read("Debug/hello"), program);
  }
}

TEST_F(OmtoolBuild, ASourceWithABlankOrALetterBeyondAsciiIsOneWordAndOneName) {
  // Written in UTF-8 in the project file, as on the disk below.
  const std::string blank = "src/my main.c", letter =
                                                 "src/gr\xc3\xbc\xc3\x9f"
                                                 "e.c";
  fs::rename(fs::u8path(project_ + "src/main.c"), fs::u8path(project_ + blank));
  fs::rename(fs::u8path(project_ + "src/greet.c"), fs::u8path(project_ + letter));
  Edit("hello.oxp", "\"src/main.c\" Output=\"main.o\"", "\"" + blank + "\" Output=\"my main.o\"");
  Edit("hello.oxp", "\"src/greet.c\" Output=\"greet.o\"",
       "\"" + letter +
           "\" Output=\"gr\xc3\xbc\xc3\x9f"
           "e.o\"");
  Outcome outcome = Orlixmake(project_, {"build"});
  ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
  const std::string object = project_ +
                             "Debug/gr\xc3\xbc\xc3\x9f"
                             "e.o";
  ASSERT_TRUE(fs::exists(fs::u8path(object)));
  EXPECT_TRUE(fs::exists(fs::u8path(project_ + "Debug/my main.o")));
  // The object's name on the disk is the source's letters, in UTF-8.
  const std::string onDisk = test::NameOnDisk(object), named =
                                                           "/Debug/gr\xc3\xbc\xc3\x9f"
                                                           "e.o";
  EXPECT_EQ(onDisk.substr(onDisk.size() - std::min(onDisk.size(), named.size())), named) << onDisk;
  EXPECT_EQ(Orlixmake(project_, {"build"}).output, "orlixmake: no work to do\n");
  // The compile database names it in UTF-8, as JSON must, whatever the
  // system's own text is.
  ASSERT_EQ(Orlixmake(project_, {"commands", "--compdb"}).exitCode, 0);
  EXPECT_NE(Read("compile_commands.json").find("\"file\": \"" + letter + "\""), std::string::npos)
      << Read("compile_commands.json");
}

TEST_F(OmtoolBuild, TakesItsSlotsFromMakesJobserverAndGivesThemBack) {
  CompileWith("started stamps.txt sleep 200", "ended stamps.txt");
  test::TestJobServer jobserver(1);  // with its own implicit slot: two tools at once
  // The -j8 is what make was told, but the slots come from the jobserver: one token and the
  // implicit slot, so two tools and not eight.
  Outcome outcome =
      Orlixmake(project_, {"build"}, {"MAKEFLAGS= -j8 --jobserver-auth=" + jobserver.auth()});
  ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
  EXPECT_LE(test::MostAtOnce(project_ + "stamps.txt"), 2) << Read("stamps.txt");
  // A token that is not returned would be lost to the other jobs of the same make.
  EXPECT_EQ(jobserver.Tokens(), 1);
}

// A workspace of a library, a program that links it and a project of its
// own, every tool the test tool; each project finds its sources by a
// pattern and pauses its compiles for $(PAUSE) ms.
std::string OmtoolWorkspace(const test::TempDir& dir) {
  const std::string tool = test::Utf8(test::ToolPath());
  const auto project = [&tool](const std::string& link) {
    return "<OrlixProject>\n  <Toolchain Compiler=\"" + tool + "\" Linker=\"" + tool +
           "\"/>\n  <Variable Name=\"PAUSE\" Value=\"0\"/>\n"
           "  <Files><Glob FileType=\"1\" Pattern=\"src/*.c\"/></Files>\n"
           "  <Configurations><Configuration Name=\"Debug\" CParam=\"sleep $(PAUSE) compile "
           "$(Source) -o $(Object)\" LinkParam=\"" +
           link + "\"/></Configurations>\n</OrlixProject>\n";
  };
  const std::string workspace = dir / "a workspace/";
  for (const char* name : {"lib/src", "app/src", "other/src"})
    fs::create_directories(workspace + name);
  test::WriteFile(workspace + "lib/src/a.c", "int lib;\n");
  test::WriteFile(workspace + "app/src/a.c", "int app;\n");
  test::WriteFile(workspace + "other/src/a.c", "int other;\n");
  test::WriteFile(workspace + "lib/lib.oxp", project("-o $(Config)/lib.a join $(Objects)"));
  test::WriteFile(workspace + "app/app.oxp",
                  project("-o $(Config)/app join $(Objects) ../lib/$(Config)/lib.a"));
  test::WriteFile(workspace + "other/other.oxp", project("-o $(Config)/other join $(Objects)"));
  test::WriteFile(workspace + "w.oxw",
                  "<OrlixWorkspace>\n  <Project Path=\"lib/lib.oxp\"/>\n"
                  "  <Project Path=\"app/app.oxp\" DependsOn=\"lib\"/>\n"
                  "  <Project Path=\"other/other.oxp\"/>\n</OrlixWorkspace>\n");
  return workspace;
}

// The lines of output that begin with prefix, without it, and the
// indented lines that go on from them, with '/' for every '\\', sorted.
std::vector<std::string> LinesAfter(const std::string& prefix, const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(test::Slashed(output));
  bool taking = false;
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, prefix.size(), prefix) == 0) {
      lines.push_back(line.substr(prefix.size()));
      taking = true;
    } else if (taking && line.compare(0, 2, "  ") == 0) {
      lines.push_back(line);
    } else {
      taking = false;
    }
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(OmtoolWorkspace, BuildsTheLibraryFirstAndRelinksWhatLinksIt) {
  test::TempDir dir;
  const std::string workspace = OmtoolWorkspace(dir);
  Outcome first = Orlixmake(workspace, {"build"});
  ASSERT_EQ(first.exitCode, 0) << first.output;
  // The program's own object comes first, then the library, which must have been built by the time
  // the program was linked.
  EXPECT_EQ(test::ReadFile(workspace + "app/Debug/app"), "int app;\nint lib;\n");
  EXPECT_EQ(Orlixmake(workspace, {"build"}).output, "orlixmake: no work to do\n");

  test::WriteFile(workspace + "lib/src/a.c", "int lib2;\n");
  // Set 100 seconds ahead, so that the source is newer than its object even if the clock has not
  // visibly moved since the build.
  test::SetModificationTime(workspace + "lib/src/a.c", std::time(nullptr) + 100, 0);
  Outcome edited = Orlixmake(workspace, {"build"});
  ASSERT_EQ(edited.exitCode, 0) << edited.output;
  // Nothing of the program itself was edited; it is linked again because lib.a changed.
  EXPECT_EQ(test::ReadFile(workspace + "app/Debug/app"), "int app;\nint lib2;\n");
}

TEST(OmtoolWorkspace, WhatACompileOrABuildOfSomeProjectsMadeStaysCurrentForTheWorkspace) {
  test::TempDir dir;
  const std::string workspace = OmtoolWorkspace(dir);
  ASSERT_EQ(Orlixmake(workspace, {"build"}).exitCode, 0);

  test::WriteFile(workspace + "lib/src/a.c", "int lib2;\n");
  EXPECT_EQ(SlashedRan(Orlixmake(workspace, {"compile", "lib/src/a.c"})),
            Steps({"CC lib/src/a.c"}));
  Outcome linked = Orlixmake(workspace, {"build"});
  EXPECT_EQ(SlashedRan(linked), Steps({"LINK lib/Debug/lib.a", "LINK app/Debug/app"}))
      << linked.output;

  // app and what it depends on, then every project.
  test::WriteFile(workspace + "app/src/a.c", "int app2;\n");
  EXPECT_EQ(SlashedRan(Orlixmake(workspace, {"build", "app"})),
            Steps({"CC app/src/a.c", "LINK app/Debug/app"}));
  EXPECT_EQ(Orlixmake(workspace, {"build"}).output, "orlixmake: no work to do\n");
  EXPECT_EQ(test::ReadFile(workspace + "app/Debug/app"), "int app2;\nint lib2;\n");
}

TEST(OmtoolWorkspace, ExplainSaysForEveryProjectWhatTheBuildSays) {
  test::TempDir dir;
  const std::string workspace = OmtoolWorkspace(dir);
  ASSERT_EQ(Orlixmake(workspace, {"build"}).exitCode, 0);
  // A value given for this run changes every compile's command.
  Outcome explained = Orlixmake(workspace, {"explain", "PAUSE=1"});
  EXPECT_EQ(explained.exitCode, 0) << explained.output;
  Outcome asked = Orlixmake(workspace, {"explain", "PAUSE=1", "lib/src/a.c"});
  Outcome built = Orlixmake(workspace, {"build", "-d", "explain", "PAUSE=1"});
  ASSERT_EQ(built.exitCode, 0) << built.output;
  const std::vector<std::string> said = LinesAfter("", explained.output);
  EXPECT_EQ(said, LinesAfter("orlixmake explain: ", built.output)) << explained.output;
  for (const char* source : {"lib/src/a.c", "app/src/a.c", "other/src/a.c"}) {
    EXPECT_NE(std::find(said.begin(), said.end(), std::string(source) + ": its command changed:"),
              said.end())
        << source << "\n"
        << explained.output;
  }
  EXPECT_NE(test::Slashed(asked.output).find("lib/src/a.c: its command changed:\n"),
            std::string::npos)
      << asked.output;
}

TEST(OmtoolWorkspace, ABuildDirectoryOfTheWorkspaceIsSaidToBeNone) {
  test::TempDir dir;
  const std::string workspace = OmtoolWorkspace(dir);
  const std::string file = test::ReadFile(workspace + "w.oxw");
  test::WriteFile(workspace + "w.oxw", "<OrlixWorkspace BuildDir=\"out\">" + file.substr(16));
  Outcome outcome = Orlixmake(workspace, {"build"});
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_EQ(outcome.output,
            "w.oxw:1:17: error: a workspace has no BuildDir: -B DIR builds each project in "
            "DIR/NAME, and a project's own BuildDir stands on its <OrlixProject>\n");
  EXPECT_FALSE(fs::exists(workspace + "out"));
}

TEST_F(OmtoolBuild, ASecondBuildWaitsForTheFirst) {
  CompileWith("touch started.txt sleep 1000");
  HostProcess first({"build", "-j", "1"}, project_);
  // The file appears once a compile is running, so the first build is under way before the second
  // one starts.
  ASSERT_TRUE(test::AwaitFile(project_ + "started.txt"));
  // Returns only when the second build is done. Having waited, it finds everything made by the
  // first.
  Outcome second = Orlixmake(project_, {"build"});
  Outcome firstOutcome = first.Finish();
  EXPECT_EQ(firstOutcome.exitCode, 0) << firstOutcome.output;
  EXPECT_EQ(second.exitCode, 0) << second.output;
  EXPECT_NE(second.output.find("waiting for another orlixmake"), std::string::npos)
      << second.output;
  EXPECT_NE(second.output.find("no work to do"), std::string::npos) << second.output;
}

// The log vouches for each object as it is written, the library's records
// are kept at the end of a run: a run killed between the two leaves the
// records of the run before, which were made for other objects.
TEST_F(OmtoolBuild, AfterAKilledBuildAnOlderHeaderPutBackIsCompiledAgain) {
  ASSERT_NO_FATAL_FAILURE(BuiltThenEdited());
  {
    HostProcess killed({"build", "-j", "1"}, project_);
    ASSERT_TRUE(test::AwaitFile(project_ + "waiting.txt"));
    killed.Finish(std::chrono::seconds(0));
  }
  ASSERT_NE(Read("Debug/greet.o").find("greetinG"), std::string::npos);
  PutBackTheOlderGreet();
  test::WriteFile(project_ + "go.txt", "");
  const std::string explained = test::Slashed(Orlixmake(project_, {"explain"}).output);
  EXPECT_NE(explained.find("src/greet.c: object Debug/greet.o is not the one whose build "
                           "orlixmake recorded: it was made or changed since"),
            std::string::npos)
      << explained;
  Outcome next = Orlixmake(project_, {"build"});
  ASSERT_EQ(next.exitCode, 0) << next.output;
  EXPECT_EQ(Ran(next),
            Steps({"CC src/main.c", "CC src/greet.c", "CXX src/counter.cpp", "LINK Debug/hello"}));
  ExpectObjectsOfTheGreetAsItIs();
}

// A run that waits for another reads the cache and the log once the other
// has left them: it decides from the other's records, and compiles only
// what the header put back meanwhile reaches.
TEST_F(OmtoolBuild, ARunThatWaitedDecidesFromWhatTheRunBeforeLeft) {
  ASSERT_NO_FATAL_FAILURE(BuiltThenEdited());
  HostProcess first({"build", "-j", "1"}, project_);
  ASSERT_TRUE(test::AwaitFile(project_ + "waiting.txt"));
  HostProcess second({"build", "-j", "1"}, project_);
  ASSERT_TRUE(second.AwaitOutput("waiting for another orlixmake"));
  PutBackTheOlderGreet();  // while the first compiles src/counter.cpp
  test::WriteFile(project_ + "go.txt", "");
  Outcome firstOutcome = first.Finish();
  ASSERT_EQ(firstOutcome.exitCode, 0) << firstOutcome.output;
  Outcome secondOutcome = second.Finish();
  ASSERT_EQ(secondOutcome.exitCode, 0) << secondOutcome.output;
  EXPECT_EQ(Ran(secondOutcome), Steps({"CC src/main.c", "CC src/greet.c", "LINK Debug/hello"}));
  ExpectObjectsOfTheGreetAsItIs();
  EXPECT_EQ(Orlixmake(project_, {"build"}).output, "orlixmake: no work to do\n");
}

TEST_F(OmtoolBuild, TheLockOfAKilledBuildIsReleasedByTheSystem) {
  // Far longer than the test takes, so the build ends by being killed and not by finishing.
  CompileWith("touch started.txt sleep 60000");
  {
    // Its job slots' pipe stays behind too: in the project's directory.
    HostProcess killed({"build", "-j", "1"}, project_, {"TMPDIR=" + project_});
    ASSERT_TRUE(test::AwaitFile(project_ + "started.txt"));
    // Killed outright while it holds the lock: nothing of its own runs.
    killed.Finish(std::chrono::seconds(0));
  }
  // Takes out the added steps with their trailing blank, which leaves the original compile
  // command.
  Edit("hello.oxp", "touch started.txt sleep 60000 ", "");
  Outcome next = Orlixmake(project_, {"build"});
  EXPECT_EQ(next.exitCode, 0) << next.output;
  EXPECT_EQ(next.output.find("waiting"), std::string::npos) << next.output;
  // With -j 1 the sleeping compile held the only slot, so nothing had been finished and every step
  // is still to run.
  EXPECT_EQ(Ran(next), kEverything);
}

}  // namespace
}  // namespace orlix
