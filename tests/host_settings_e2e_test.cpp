// orlixmake building a project that says each thing once, with real gcc:
// variables and this run's values, a pattern of sources, a File's flag
// added to its configuration's, a step that makes a header, a build out of
// the tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/host_run.h"
#include "tests/support/test_support.h"

namespace orlix {
namespace {

namespace fs = std::filesystem;

using test::Orlixmake;
using test::Outcome;
using Steps = std::vector<std::string>;

// Builds small projects in temporary directories with the orlixmake program and real tools, then
// judges each run by its exit code, its output, the steps it ran and what the built program
// prints. Most tests start from this project and edit its text or its files between runs, as the
// second run is usually the one that matters. Its variables refer to each other, a pattern and
// listed Files cover the same sources, and one step makes the header that main.c includes. The
// last two tests use projects of their own.
const char kProject[] = R"xml(<OrlixProject>
  <Toolchain Compiler="gcc" Linker="gcc"/>
  <Variable Name="CFLAGS" Value="-O2 $(WARN)"/>
  <Variable Name="WARN" Value="-Wall -Werror"/>
  <Step Command="sh gen.sh config.in $(BuildDir)gen/config.h" Inputs="gen.sh config.in"
        Outputs="$(BuildDir)gen/config.h"/>
  <Files>
    <Glob FileType="1" Pattern="src/**/*.c" Exclude="src/skip*.c"/>
    <File FileType="1" RelativePath="src/plain.c" Output="plain.o">
      <CParam Debug="-c $(Source) -o $(Object)"/>
    </File>
    <File FileType="1" RelativePath="src/loud.c" Output="loud.o">
      <CParam Debug="$(CParam) -DLOUD"/>
    </File>
  </Files>
  <Configurations>
    <Configuration Name="Debug" CParam="-c $(Source) -o $(Object) -I$(BuildDir)gen $(CFLAGS)"
                   LinkParam="$(Objects) -o $(BuildDir)$(Config)/app"/>
  </Configurations>
</OrlixProject>
)xml";

// Writes the header only when its text changes, as configure scripts do.
const char kGenerator[] = R"sh(new="#define GREETING \"$(cat "$1")\""
[ -f "$2" ] && [ "$(cat "$2")" = "$new" ] && exit 0
printf '%s\n' "$new" > "$2"
)sh";

// Sets up the shared project afresh for each test, in a directory whose name holds a blank so that
// every path passed to a tool must survive quoting. The sources are written so that a setting that
// is lost breaks the build or changes what the program prints.
class SettingsBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    project_ = dir_ / "the project/";
    fs::create_directories(project_ + "src/util");
    Write("app.oxp", kProject);
    Write("gen.sh", kGenerator);
    Write("config.in", "hello");
    Write("src/main.c",
          "#include <stdio.h>\n#include \"config.h\"\nint plain(void);\nint loud(void);\n"
          "int helper(void);\nint main(void) {\n  printf(\"%s %d %d %d\\n\", GREETING, plain(), "
          "loud(), helper());\n  return 0;\n}\n");
    Write("src/plain.c", "int plain(void) { return 1; }\n");
    // loud exists only with -DLOUD, which its File adds to the configuration's parameters through
    // $(CParam). Were the flag lost, the link would fail for want of the function.
    Write("src/loud.c", "#ifdef LOUD\nint loud(void) { return 2; }\n#endif\n");
    Write("src/util/helper.c", "int helper(void) { return 3; }\n");
    // The pattern's Exclude must keep this file out, since compiling it always fails.
    Write("src/skip_me.c", "#error excluded by the pattern\n");
    // Saved long before the first run, as a project file mostly is: the
    // runs after the first take its layout as an earlier one kept it, and
    // must see every change a run would see in the file.
    test::SetModificationTime(project_ + "app.oxp", std::time(nullptr) - 100, 0);
  }
  void Write(const std::string& name, const std::string& text) {
    test::WriteFile(project_ + name, text);
  }
  // What the program that dir holds prints.
  std::string RunProgram(const std::string& program) {
    // The output goes to a directory outside the project, so that running the program adds nothing
    // to the tree under test.
    test::TempDir scratch;
    const std::string command = "'" + program + "' > '" + scratch.path() + "out' 2>&1";
    if (std::system(command.c_str()) != 0) return "(did not run)";
    return test::ReadFile(scratch.path() + "out");
  }
  static Steps Ran(const Outcome& outcome) { return test::Ran(outcome); }
  test::TempDir dir_;
  std::string project_;
};

TEST_F(SettingsBuild, EachFormBuildsAndTheStepRunsOnlyWhenItsInputChanged) {
  Outcome first = Orlixmake(project_, {});
  ASSERT_EQ(first.exitCode, 0) << first.output;
  // The link is reported by the full path that $(BuildDir) gives it, while the step's header is
  // shown relative to the project.
  const std::string header = project_ + "gen/config.h", link = "LINK " + project_ + "Debug/app";
  // The list is not in the order of the run: GEN stands after the compiles, although main.c cannot
  // compile before its header is made.
  EXPECT_EQ(Ran(first), (Steps{"CC src/loud.c", "CC src/main.c", "CC src/plain.c",
                               "CC src/util/helper.c", "GEN gen/config.h", link}));
  EXPECT_EQ(RunProgram(project_ + "Debug/app"), "hello 1 2 3\n");

  Outcome noop = Orlixmake(project_, {});
  EXPECT_EQ(noop.output, "orlixmake: no work to do\n");

  // The same text again: the step runs, its header stays, nothing compiles.
  test::SetModificationTime(project_ + "config.in", std::time(nullptr) + 100, 0);
  Outcome same = Orlixmake(project_, {});
  EXPECT_EQ(Ran(same), Steps{"GEN gen/config.h"}) << same.output;

  // Writing also brings the time back from 100 seconds ahead to now, so the change has to be
  // noticed although the input is older than at the last run.
  Write("config.in", "bonjour");
  Outcome check = Orlixmake(project_, {"check"});
  // check exits 1 when there is work and runs none of it, which is why explain and the build after
  // it still find the step to do. Once all is built it exits 0.
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_NE(check.output.find("GEN gen/config.h\n"), std::string::npos) << check.output;
  EXPECT_NE(Orlixmake(project_, {"explain"})
                .output.find("GEN gen/config.h: runs, since its input config.in changed"),
            std::string::npos);
  Outcome edited = Orlixmake(project_, {});
  // Only main.c includes the header, so the other three sources stay as they are, but the changed
  // object still makes the link run.
  EXPECT_EQ(Ran(edited), (Steps{"CC src/main.c", "GEN gen/config.h", link})) << edited.output;
  EXPECT_EQ(RunProgram(project_ + "Debug/app"), "bonjour 1 2 3\n");
  EXPECT_EQ(Orlixmake(project_, {"check"}).exitCode, 0);
  // Shows that the kept layout is there before clean, so that its absence afterwards means that
  // clean removed it.
  ASSERT_TRUE(fs::exists(project_ + ".orlixmake_layout/.orlixmake_app.oxp"));

  Outcome clean = Orlixmake(project_, {"clean"});
  EXPECT_EQ(clean.exitCode, 0) << clean.output;
  EXPECT_FALSE(fs::exists(header));
  EXPECT_TRUE(fs::exists(project_ + "config.in"));
  // The project's kept layout is orlixmake's too.
  EXPECT_FALSE(fs::exists(project_ + ".orlixmake_layout"));
}

TEST_F(SettingsBuild, AValueForOneRunRebuildsWhatUsesItAndTheNextRunRebuildsItBack) {
  ASSERT_EQ(Orlixmake(project_, {}).exitCode, 0);
  // src/plain.c is left out on purpose: its own CParam replaces the configuration's and names no
  // $(CFLAGS), so a new value does not reach its command.
  const Steps uses = {"CC src/loud.c", "CC src/main.c", "CC src/util/helper.c",
                      "LINK " + project_ + "Debug/app"};
  // Replaces the whole value of CFLAGS for this run, $(WARN) included. The project file is not
  // changed, so explain below, given no value, compares with "-O2 -Wall -Werror" again.
  Outcome low = Orlixmake(project_, {"CFLAGS=-O0 -g"});
  ASSERT_EQ(low.exitCode, 0) << low.output;
  EXPECT_EQ(Ran(low), uses);
  Outcome explained = Orlixmake(project_, {"explain", "src/main.c"});
  EXPECT_NE(explained.output.find("src/main.c: $(CFLAGS) is now \"-O2 -Wall -Werror\", which the "
                                  "command it was built with does not hold"),
            std::string::npos)
      << explained.output;
  Outcome back = Orlixmake(project_, {});
  EXPECT_EQ(Ran(back), uses);
  EXPECT_EQ(Orlixmake(project_, {}).output, "orlixmake: no work to do\n");
  // A value that is no flag fails the compile; it runs nothing of its own.
  Outcome hostile = Orlixmake(project_, {"WARN=x;touch PWNED;\n$(Source)\"'\""});
  EXPECT_EQ(hostile.exitCode, 1) << hostile.output;
  // A shell would end the command at the semicolon and run touch. The file's absence shows that
  // the value reached the compiler only as argument text.
  EXPECT_FALSE(fs::exists(project_ + "PWNED"));
}

TEST_F(SettingsBuild, ExplainNamesAVariableWhoseValueLostAWordOfTheCommandItWasBuiltWith) {
  // Each word of the project's own value also stands in this command, which has -g besides.
  // Looking only for new words that the old command lacks would find no difference, so explain
  // must notice the lost one too.
  ASSERT_EQ(Orlixmake(project_, {"CFLAGS=-O2 -Wall -Werror -g"}).exitCode, 0);
  Outcome explained = Orlixmake(project_, {"explain", "src/main.c"});
  EXPECT_NE(explained.output.find("src/main.c: $(CFLAGS) is now \"-O2 -Wall -Werror\", which the "
                                  "command it was built with does not hold"),
            std::string::npos)
      << explained.output;
}

TEST_F(SettingsBuild, APatternTakesANewSourceAndLetsARemovedOneGo) {
  ASSERT_EQ(Orlixmake(project_, {}).exitCode, 0);
  Write("src/util/added.c", "int added(void) { return 4; }\n");
  Outcome added = Orlixmake(project_, {});
  const std::string link = "LINK " + project_ + "Debug/app";
  // Nothing calls added, yet its object joins the link because the pattern found it. The other
  // objects are kept.
  EXPECT_EQ(Ran(added), (Steps{"CC src/util/added.c", link})) << added.output;
  fs::remove(project_ + "src/util/added.c");
  Outcome removed = Orlixmake(project_, {});
  // No source needs compiling after a removal, but the link's list of objects has become shorter,
  // so the program is linked again without the old object.
  EXPECT_EQ(Ran(removed), Steps{link}) << removed.output;
  EXPECT_EQ(RunProgram(project_ + "Debug/app"), "hello 1 2 3\n");
}

TEST_F(SettingsBuild, AStepThatFailsStopsTheBuildEveryTime) {
  struct Case {
    const char* name;
    const char* command;
    const char* says;
  } cases[] = {
      {"never writes its output", "true", "the step exited 0 but did not write gen/late.h"},
      {"fails after writing part", "sh -c 'echo partial > gen/late.h; exit 3'", "exit code 3"},
      // A step's command is shell text, as a make recipe is.
      {"fails after writing part, in shell text", "echo partial &gt; gen/late.h; exit 4",
       "exit code 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string project = kProject;
    // Replacing nothing at the position of <Files> inserts the failing step before it, after the
    // step that the project already has.
    project.replace(project.find("<Files>"), 0,
                    std::string("<Step Command=\"") + c.command + "\" Outputs=\"gen/late.h\"/>\n");
    Write("app.oxp", project);
    // The second run guards against taking what a failed step left behind as a finished output,
    // which would let the build go on.
    for (int run = 0; run < 2; ++run) {
      // With a single job nothing runs beside the failing step, so any "CC " in the output would
      // be a compile started after the failure.
      Outcome failed = Orlixmake(project_, {"-j1"});
      EXPECT_EQ(failed.exitCode, 1) << failed.output;
      EXPECT_NE(failed.output.find(c.says), std::string::npos) << failed.output;
      EXPECT_NE(failed.output.find("build stopped: a step failed"), std::string::npos);
      EXPECT_EQ(failed.output.find("CC "), std::string::npos) << failed.output;
      // What the step wrote before failing must be gone too, as "partial" would otherwise look
      // like a made header.
      EXPECT_FALSE(fs::exists(project_ + "gen/late.h"));
    }
  }
}

// Every path below dir with its size and time, one a line.
std::string Listing(const std::string& dir) {
  std::vector<std::string> lines;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    // Directories are listed with their times as well, so a file that was made and removed again
    // still shows through the changed time of its directory.
    const auto time = fs::last_write_time(entry.path()).time_since_epoch().count();
    lines.push_back(entry.path().string() + " " +
                    (entry.is_regular_file() ? std::to_string(entry.file_size()) : "dir") + " " +
                    std::to_string(time));
  }
  // The iterator promises no order, so the lines are sorted before two listings can be compared as
  // text.
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST_F(SettingsBuild, OutOfTheTreeTheSourcesStayAsTheyWere) {
  const std::string before = Listing(project_);
  // One directory is given with a slash at its end and one without; both must lead to the same
  // layout below them.
  const std::string one = dir_ / "build one/", two = dir_ / "build two";
  for (const std::string& build : {one, two}) {
    Outcome built = Orlixmake(project_, {"-B", build});
    ASSERT_EQ(built.exitCode, 0) << built.output;
    EXPECT_EQ(Orlixmake(project_, {"-B", build}).output, "orlixmake: no work to do\n");
  }
  EXPECT_EQ(RunProgram(one + "Debug/app"), "hello 1 2 3\n");
  EXPECT_EQ(RunProgram(two + "/Debug/app"), "hello 1 2 3\n");
  Outcome database = Orlixmake(project_, {"-B", one, "commands", "--compdb"});
  ASSERT_EQ(database.exitCode, 0) << database.output;
  // The database goes to the build directory, while the source in it keeps its name relative to
  // the project.
  EXPECT_NE(test::ReadFile(one + "compile_commands.json").find("\"file\": \"src/main.c\""),
            std::string::npos);
  EXPECT_EQ(Orlixmake(project_, {"-B", one, "clean"}).exitCode, 0);
  // Taken after two builds, a database and a clean, so neither objects, the made header, a log nor
  // a kept layout may have been left among the sources, even for a moment.
  EXPECT_EQ(Listing(project_), before);
}

TEST_F(SettingsBuild, MistakesStopBeforeAnythingRuns) {
  struct Case {
    const char* name;
    // The first occurrence of from is replaced by to. An empty from leaves the project as it is,
    // for rows whose mistake lies in the arguments alone.
    std::string from, to;
    std::vector<std::string> arguments;
    // Where a position is given, it is the line and column of the attribute at fault: in 1:15,
    // BuildDir follows the 14 characters of "<OrlixProject ".
    const char* says;
  } cases[] = {
      {"a cycle", "-O2 $(WARN)", "-O2 $(CFLAGS)", {}, "the variable CFLAGS refers to itself"},
      {"a pattern leaving the project",
       "src/**/*.c",
       "../**/*.c",
       {},
       "reaches outside the project's directory"},
      {"a step writing an object",
       "$(BuildDir)gen/config.h\"/>",
       "Debug/main.o\"/>",
       {},
       "is also the object of src/main.c"},
      {"a step writing orlixmake's log",
       "$(BuildDir)gen/config.h\"/>",
       "$(BuildDir)Debug/.orlixmake_log\"/>",
       {},
       "Debug/.orlixmake_log is one of orlixmake's own files"},
      {"a step writing the project file",
       "$(BuildDir)gen/config.h\"/>",
       "app.oxp\"/>",
       {},
       "the step's output app.oxp is a project file"},
      {"a build directory outside the project",
       "<OrlixProject>",
       "<OrlixProject BuildDir=\"../elsewhere\">",
       {},
       "app.oxp:1:15: error: the build directory ../elsewhere lies outside the project's "
       "directory"},
      {"a link out of the project, from out of the tree",
       "-o $(BuildDir)$(Config)/app",
       "-o ../bin/app",
       {"-B", "../out"},
       "the link writes ../bin/app outside the project's directory, which has no place in the "
       "build directory"},
      {"a link's a.out, from out of the tree",
       "-o $(BuildDir)$(Config)/app",
       "",
       {"-B", "../out"},
       "the link names no output, so it writes a.out in the project's directory"},
      {"a build directory in a configuration's",
       "",
       "",
       {"-B", "Debug/out"},
       "lies inside the directory of configuration Debug"},
      {"a placeholder given a value",
       "",
       "",
       {"Object=../elsewhere.o"},
       "$(Object) is filled in by orlixmake; Object=../elsewhere.o cannot give it a value"},
      {"a value whose quote is left open",
       "",
       "",
       {"WARN=-DX='a b"},
       "app.oxp:17:33: error: CParam: $(WARN) holds a quote that it does not close (-DX='a b)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string project = kProject;
    // A from that the project's text does not hold would make replace throw, so a row cannot pass
    // by changing nothing when kProject is edited.
    if (!c.from.empty()) project.replace(project.find(c.from), c.from.size(), c.to);
    Write("app.oxp", project);
    Outcome outcome = Orlixmake(project_, c.arguments);
    // Mistakes in the project or the arguments exit with 2, apart from the 1 of a build that
    // failed.
    EXPECT_EQ(outcome.exitCode, 2) << outcome.output;
    EXPECT_NE(outcome.output.find(c.says), std::string::npos) << outcome.output;
    EXPECT_EQ(test::Ran(outcome), Steps{}) << outcome.output;
    // The project lies directly in dir_, so ../elsewhere in the rows above would appear here.
    EXPECT_FALSE(fs::exists(dir_ / "elsewhere"));
  }
}

TEST_F(SettingsBuild, AStepMayMakeASourceThatAFileCompiles) {
  // The step runs before the compile that needs it. A pattern finds only
  // what is there when the project is read, so the made source is listed.
  std::string project = kProject;
  project.replace(project.find("<Files>"), 0,
                  "<Step Command=\"sh make-source.sh\" Inputs=\"make-source.sh\" "
                  "Outputs=\"src/made.c\"/>\n");
  project.replace(project.find("</Files>"), 0,
                  "<File FileType=\"1\" RelativePath=\"src/made.c\" Output=\"made.o\"/>\n");
  Write("app.oxp", project);
  Write("make-source.sh", "echo 'int made(void) { return 5; }' > src/made.c\n");
  Outcome built = Orlixmake(project_, {});
  ASSERT_EQ(built.exitCode, 0) << built.output;
  EXPECT_NE(test::Ran(built).size(), 0u);
  EXPECT_TRUE(fs::exists(project_ + "Debug/made.o")) << built.output;
  // The source written during the first run must not count as a change in the second, nor may the
  // pattern's finding it now add work.
  EXPECT_EQ(Orlixmake(project_, {}).output, "orlixmake: no work to do\n");
}

TEST(RunValues, AreTheSameWordsForTheCompilerAndForAStep) {
  test::TempDir dir;
  const std::string project = dir / "words/";
  fs::create_directories(project);
  // A tool that writes down the words it is given before -o, into the file after it.
  test::WriteFile(project + "words",
                  "#!/bin/sh\nw=\nwhile [ \"$1\" != -o ]; do w=\"$w[$1]\"; shift; done\n"
                  "printf '%s' \"$w\" > \"$2\"\n");
  // The script is started as ./words by the compile, the link and the step, so it must be
  // executable.
  fs::permissions(project + "words", fs::perms::owner_all);
  // The script never reads its source, so an empty file will do.
  test::WriteFile(project + "m.c", "");
  test::WriteFile(project + "p.oxp",
                  "<OrlixProject><Toolchain Compiler=\"./words\" Linker=\"./words\"/>"
                  "<Variable Name=\"V\" Value=\"\"/>"
                  "<Step Command=\"./words $(V) -o gen.txt\" Outputs=\"gen.txt\"/>"
                  "<Files><File FileType=\"1\" RelativePath=\"m.c\" Output=\"m.o\"/></Files>"
                  "<Configurations><Configuration Name=\"Debug\" "
                  "CParam=\"$(V) -o $(Object) $(Source)\" LinkParam=\"-o $(Config)/app "
                  "$(Objects)\"/></Configurations></OrlixProject>");
  struct Case {
    const char* value;
    const char* words;
  } cases[] = {
      {"-DX='a b'", "[-DX=a b]"}, {"\"a b\" c", "[a b][c]"},      {"a\\ b", "[a b]"},
      {"it\\'s", "[it's]"},       {"'$(Source)'", "[$(Source)]"}, {"", ""},
  };
  // All rows share one project directory, so a new value has to make both the compile and the step
  // run again, or the files would still hold the words of the row before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // The value is a single argument with its quotes still in it. Splitting it is left to
    // orlixmake: "a b" c must become the two words [a b][c], and $(Source) in quotes must arrive
    // as those characters, not filled in.
    Outcome built = Orlixmake(project, {std::string("V=") + c.value});
    ASSERT_EQ(built.exitCode, 0) << built.output;
    // The object and the step's output are both written by the script, each holding the words that
    // came before -o, so the two ways of running a command are held to the same splitting.
    EXPECT_EQ(test::ReadFile(project + "Debug/m.o"), c.words);
    EXPECT_EQ(test::ReadFile(project + "gen.txt"), c.words);
  }
}

TEST(Yamlish, TheExampleBuildsBothConfigurationsInAndOutOfTheTree) {
  test::TempDir dir;
  const std::string project = dir / "yamlish/";
  // Works on a copy, so that building in the tree leaves the example itself as it is.
  fs::copy(ORLIXMAKE_YAMLISH_DIR, project, fs::copy_options::recursive);
  Outcome debug = Orlixmake(project, {});
  ASSERT_EQ(debug.exitCode, 0) << debug.output;
  EXPECT_EQ(test::Ran(debug),
            test::Steps({"GEN config.h", "CC src/api.c", "CC src/main.c", "CC src/scanner.c",
                         "LINK " + project + "Debug/yamlish"}));
  // Builds the other configuration into a directory beside the project, while the Debug build
  // stays in the tree.
  Outcome release = Orlixmake(project, {"-c", "Release", "-B", dir / "out"});
  ASSERT_EQ(release.exitCode, 0) << release.output;
  for (const std::string& program : {project + "Debug/yamlish", dir / "out/Release/yamlish"}) {
    test::TempDir scratch;
    ASSERT_EQ(std::system(("'" + program + "' > '" + scratch.path() + "out'").c_str()), 0);
    // Both programs must print the same, wherever they were built and with either configuration.
    EXPECT_EQ(test::ReadFile(scratch.path() + "out"), "yamlish 0.2.5: 2 pairs\n");
  }
  // The Release build outside the tree must not have put the Debug build inside it out of date.
  EXPECT_EQ(Orlixmake(project, {}).output, "orlixmake: no work to do\n");
}

}  // namespace
}  // namespace orlix
