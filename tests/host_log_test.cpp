// What orlixmake's build log is for, with the real compilers: a changed
// command, a run that never finished, an output that changed, a failed tool,
// an edit made during a compile, explain, clean, and two builds at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/host_run.h"
#include "tests/support/test_support.h"

namespace orlix {
namespace {

namespace fs = std::filesystem;
using test::HostProcess;
using test::Orlixmake;
using test::Outcome;
using test::Ran;
using test::Steps;

bool RanStep(const Outcome& outcome, const std::string& step) {
  std::vector<std::string> ran = Ran(outcome);
  return std::find(ran.begin(), ran.end(), step) != ran.end();
}

int64_t ModifiedNs(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec : 0;
}

// The example, compiled through a wrapper of gcc that misbehaves as the
// file "mode" says.
class BuildLogTest : public test::HostProject {
 protected:
  void SetUp() override {
    HostProject::SetUp();
    Script("wrapcc",
           "mode=$(cat mode 2>/dev/null)\n"
           "for a; do [ \"$prev\" = -o ] && out=$a; prev=$a; done\n"
           "case \"$mode\" in\n"
           "  half) echo partial > \"$out\"; echo $$ > wrapcc.pid; exec sleep 30 ;;\n"
           "  crash) echo partial > \"$out\"; echo 'wrapcc: crashed' >&2; exit 1 ;;\n"
           // The header changes after the object is written, in the same tick
           // as far as the file system's clock tells.
           "  edit) gcc \"$@\" || exit; echo '/* edited */' >> src/greet.h;"
           " touch -r \"$out\" src/greet.h ;;\n"
           "  slow) echo $$ > wrapcc.pid; sleep 1; exec gcc \"$@\" ;;\n"
           "  *) exec gcc \"$@\" ;;\n"
           "esac\n");
    Edit("hello.oxp", "Compiler=\"gcc\"", "Compiler=\"./wrapcc\"");
  }
  void Mode(const std::string& mode) { test::WriteFile(project_ + "mode", mode); }
};

TEST_F(BuildLogTest, AChangedCommandRebuildsExactlyWhatItChanges) {
  ASSERT_EQ(Orlixmake(project_, {"build"}).exitCode, 0);
  Edit("hello.oxp", "CParam=\"-c $(Source) -o $(Object) -g -O0 -Wall\"",
       "CParam=\"-c $(Source) -o $(Object) -g -O1 -DNEWFLAG -Wall\"");
  Outcome flags = Orlixmake(project_, {"build"});
  ASSERT_EQ(flags.exitCode, 0) << flags.output;
  // greet.c has parameters of its own; sum.s is assembled.
  EXPECT_EQ(Ran(flags), Steps({"CC src/main.c", "CXX src/counter.cpp", "LINK Debug/hello"}));

  Edit("hello.oxp", "-Wall -DGREETING='&quot;Hello&quot;'", "-Wall -DGREETING='&quot;Hi&quot;'");
  Outcome own = Orlixmake(project_, {"build"});
  EXPECT_EQ(Ran(own), Steps({"CC src/greet.c", "LINK Debug/hello"}));

  const int64_t linked = ModifiedNs(project_ + "Debug/hello");
  Outcome again = Orlixmake(project_, {"build"});
  EXPECT_EQ(again.output, "orlixmake: no work to do\n");
  EXPECT_EQ(ModifiedNs(project_ + "Debug/hello"), linked);
}

// A project kept laid out holds what each File's final command was made
// from: what the command line adds to the final command is not part of
// the layout, and still decides what the log vouches for.
TEST_F(BuildLogTest, AKeptProjectRebuildsWhatALauncherChangesAndOnlyThat) {
  test::SetModificationTime(project_ + "hello.oxp", std::time(nullptr) - 100, 0);
  ASSERT_EQ(Orlixmake(project_, {"build"}).exitCode, 0);
  ASSERT_EQ(Orlixmake(project_, {"build"}).output, "orlixmake: no work to do\n");
  const std::vector<std::string> compiles =
      Steps({"CC src/main.c", "CC src/greet.c", "CXX src/counter.cpp", "LINK Debug/hello"});
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> ran;
  } cases[] = {
      {"a launcher given", {"build", "--launcher", "env"}, compiles},
      {"the same again", {"build", "--launcher", "env"}, {}},
      {"none again", {"build"}, compiles},
      {"nothing changed", {"build"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome built = Orlixmake(project_, c.arguments);
    ASSERT_EQ(built.exitCode, 0) << built.output;
    EXPECT_EQ(Ran(built), c.ran) << built.output;
  }
}

TEST_F(BuildLogTest, ARunKilledMidCompileIsCompiledAgain) {
  Mode("half");
  // A killed host leaves its job slots' pipe: in the project's directory.
  HostProcess host({"build", "-j1"}, project_, {"TMPDIR=" + project_});
  pid_t tool = AwaitPid("wrapcc.pid");
  ASSERT_GT(tool, 0);
  kill(host.pid(), SIGKILL);
  EXPECT_EQ(host.Finish().exitCode, 128 + SIGKILL);
  // The tool goes with the host: nothing is left writing the object.
  EXPECT_TRUE(test::AwaitGone(tool));
  ASSERT_EQ(Read("Debug/main.o"), "partial\n");

  Mode("");
  Outcome next = Orlixmake(project_, {"build"});
  ASSERT_EQ(next.exitCode, 0) << next.output;
  EXPECT_TRUE(RanStep(next, "CC src/main.c"));
  EXPECT_NE(Read("Debug/main.o"), "partial\n");
}

TEST_F(BuildLogTest, AnObjectChangedByHandIsRebuilt) {
  ASSERT_EQ(Orlixmake(project_, {"build"}).exitCode, 0);
  const std::string object = project_ + "Debug/greet.o";
  const int64_t time = ModifiedNs(object);
  test::WriteFile(object, "not what the compiler wrote");
  test::SetModificationTime(object, time / 1000000000, time % 1000000000);
  Outcome next = Orlixmake(project_, {"build"});
  EXPECT_EQ(Ran(next), Steps({"CC src/greet.c", "LINK Debug/hello"}));
}

TEST_F(BuildLogTest, AFailedToolLeavesNoObjectBehind) {
  Mode("crash");
  Outcome failed = Orlixmake(project_, {"build", "-k", "0"});
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_NE(failed.output.find("wrapcc: crashed"), std::string::npos);
  EXPECT_FALSE(fs::exists(project_ + "Debug/main.o"));
  EXPECT_FALSE(fs::exists(project_ + "Debug/greet.o"));
  EXPECT_FALSE(RanStep(failed, "LINK Debug/hello"));  // nothing to link from

  Mode("");
  Outcome next = Orlixmake(project_, {"build"});
  ASSERT_EQ(next.exitCode, 0) << next.output;
  EXPECT_EQ(Ran(next), Steps({"CC src/main.c", "CC src/greet.c", "LINK Debug/hello"}));
}

TEST_F(BuildLogTest, AnEditMadeDuringTheCompileIsNeverLost) {
  Mode("edit");
  ASSERT_EQ(Orlixmake(project_, {"build"}).exitCode, 0);
  Mode("");
  // greet.h, included by both, changed after their objects were written.
  Outcome next = Orlixmake(project_, {"build"});
  EXPECT_EQ(Ran(next), Steps({"CC src/main.c", "CC src/greet.c", "LINK Debug/hello"}));
}

TEST_F(BuildLogTest, ExplainSaysWhyEachFileWouldBeCompiled) {
  test::MakeDirectory(project_ + "include");
  test::WriteFile(project_ + "include/conf.h", "#define CONF 1\n");
  test::WriteFile(project_ + "src/extra.h", "#define EXTRA 1\n");
  Edit("src/main.c", "#include", "#include <conf.h>\n#include");
  Edit("src/counter.cpp", "#include", "#include \"extra.h\"\n#include");
  Edit("hello.oxp", "CParam=\"-c $(Source) -o $(Object) -g -O0 -Wall\"",
       "CParam=\"-c $(Source) -o $(Object) -g -O0 -Wall -Iinclude\"");
  Mode("");
  ASSERT_EQ(Orlixmake(project_, {"build"}).exitCode, 0);
  EXPECT_EQ(Orlixmake(project_, {"explain"}).output, "orlixmake: no work to do\n");

  MakeNewer("include/conf.h");
  fs::remove(project_ + "src/extra.h");
  fs::remove(project_ + "Debug/sum.o");
  Edit("hello.oxp", "-Wall -DGREETING='&quot;Hello&quot;'", "-Wall -DGREETING='&quot;Hi&quot;'");
  Outcome explained = Orlixmake(project_, {"explain"});
  EXPECT_EQ(explained.exitCode, 0);
  for (const char* why : {
           "src/main.c: search-path header include/conf.h (",
           "src/greet.c: its command changed:\n  was: ./wrapcc -c src/greet.c",
           "[\"-DGREETING=\\\"Hello\\\"\"]\n  now: ",
           "src/counter.cpp: the compiler's dependency file lists src/extra.h, which is gone",
           "src/sum.s: object Debug/sum.o is missing",
       }) {
    EXPECT_NE(explained.output.find(why), std::string::npos) << why << "\n" << explained.output;
  }

  Outcome named = Orlixmake(project_, {"explain", "./src/greet.c"});
  EXPECT_NE(named.output.find("src/greet.c: its command changed"), std::string::npos);
  EXPECT_EQ(named.output.find("src/main.c"), std::string::npos);

  fs::remove(project_ + "Debug/.orlixmake_log");
  Outcome unlogged = Orlixmake(project_, {"explain", "src/../src/main.c"});
  EXPECT_NE(unlogged.output.find("src/main.c: not in the build log"), std::string::npos)
      << unlogged.output;

  // -d explain says the same while it builds.
  Outcome building = Orlixmake(project_, {"build", "-d", "explain", "-j1"});
  EXPECT_NE(building.output.find("orlixmake explain: src/main.c: not in the build log"),
            std::string::npos)
      << building.output;
}

TEST_F(BuildLogTest, CleanRemovesWhatTheLogRecordsAndNothingElse) {
  Edit("hello.oxp", "Output=\"counter.o\"", "Output=\"objects/counter.o\"");
  ASSERT_EQ(Orlixmake(project_, {"build"}).exitCode, 0);
  test::MakeDirectory(project_ + "Debug/mine");  // not orlixmake's, though empty
  // Were a File's Output now to name a source, that source stays, and its
  // old object, no longer the project's, is kept and said.
  Edit("hello.oxp", "Output=\"main.o\"", "Output=\"../src/greet.c\"");
  Outcome clean = Orlixmake(project_, {"clean"});
  EXPECT_EQ(clean.exitCode, 0) << clean.output;
  EXPECT_NE(clean.output.find("orlixmake: removed"), std::string::npos);
  EXPECT_NE(clean.output.find("orlixmake: kept Debug/main.o: not made by this project"),
            std::string::npos)
      << clean.output;
  EXPECT_TRUE(fs::exists(project_ + "src/greet.c"));
  EXPECT_TRUE(fs::exists(project_ + "Debug/main.o"));
  for (const char* made : {"Debug/greet.o", "Debug/sum.o", "Debug/hello", "Debug/.orlixmake_log",
                           "Debug/.orlixmake_deps", "Debug/.orlixmake_checked", "Debug/objects"}) {
    EXPECT_FALSE(fs::exists(project_ + made)) << made;
  }
  // Another run may be waiting on the lock.
  EXPECT_TRUE(fs::exists(project_ + "Debug/.orlixmake_lock"));
  EXPECT_TRUE(fs::exists(project_ + "Debug/mine"));
  EXPECT_NE(Orlixmake(project_, {"clean"}).output.find("nothing to clean"), std::string::npos);
  EXPECT_NE(Orlixmake(project_, {"clean", "-c", "Release"}).output.find("nothing to clean"),
            std::string::npos);
}

TEST_F(BuildLogTest, TwoBuildsOfOneConfigurationWaitForEachOther) {
  Mode("slow");
  HostProcess first({"build", "-j1"}, project_);
  ASSERT_GT(AwaitPid("wrapcc.pid"), 0);
  Outcome second = Orlixmake(project_, {"build"});
  Outcome firstOutcome = first.Finish();
  EXPECT_EQ(firstOutcome.exitCode, 0) << firstOutcome.output;
  EXPECT_EQ(second.exitCode, 0) << second.output;
  EXPECT_NE(second.output.find("waiting for another orlixmake"), std::string::npos);
  EXPECT_NE(second.output.find("no work to do"), std::string::npos) << second.output;
}

}  // namespace
}  // namespace orlix
