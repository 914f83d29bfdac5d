// The link as a step like every other, with the real gcc, ld and ar: it
// runs when what it reads changed, whichever run compiled it, and never
// otherwise; what it made is never lost to a link that did not touch it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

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
using test::HostProcess;
using test::Orlixmake;
using test::Outcome;
using test::Ran;
using test::Steps;

// project_ ends in a slash, so paths are appended to it as they are. Archive and LinkerWrapper
// below build on the same two helpers.
class Link : public test::HostProject {
 protected:
  // What the program at path prints.
  std::string RunProgram(const std::string& path) {
    test::TempDir scratch;
    std::string command = "'" + project_ + path + "' > '" + scratch.path() + "out'";
    if (std::system(command.c_str()) != 0) return "(it failed)";
    return test::ReadFile(scratch.path() + "out");
  }
  Outcome Build(const std::vector<std::string>& arguments = {"build"}) {
    return Orlixmake(project_, arguments);
  }
};

// compile brings main.o up to date outside a build, so the next build has no compile to do. The
// link has to notice by itself that one of its inputs changed.
TEST_F(Link, ACompileThenABuildRelinks) {
  ASSERT_EQ(Build().exitCode, 0);
  Edit("src/main.c", "greet(\"OrlixMake\")", "greet(\"again\")");
  Outcome compile = Build({"compile", "src/main.c"});
  ASSERT_EQ(compile.exitCode, 0) << compile.output;
  Outcome build = Build();
  ASSERT_EQ(build.exitCode, 0) << build.output;
  EXPECT_EQ(Ran(build), Steps({"LINK Debug/hello"}));
  EXPECT_EQ(RunProgram("Debug/hello").substr(0, 14), "Hello, again!\n");
  EXPECT_EQ(Build().output, "orlixmake: no work to do\n");

  Edit("src/greet.c", "%s, %s!", "%s; %s!");
  Outcome edited = Build();
  EXPECT_EQ(Ran(edited), Steps({"CC src/greet.c", "LINK Debug/hello"}));
}

// Both projects compile to the same objects under Debug and differ in the program they link. The
// first build after the edit renews greet.o for both, so the second finds nothing to compile and
// must still see that its own program was linked from the former greet.o.
TEST_F(Link, TwoProjectsThatShareAnObjectBothRelink) {
  std::string other = Read("hello.oxp");
  // 15 is the length of $(Config)/hello. The first occurrence is replaced, and a text not found
  // would make replace throw instead of leaving two projects with one output.
  other.replace(other.find("$(Config)/hello"), 15, "$(Config)/other");
  test::WriteFile(project_ + "other.oxp", other);
  ASSERT_EQ(Build({"-p", "hello.oxp"}).exitCode, 0);
  ASSERT_EQ(Build({"-p", "other.oxp"}).exitCode, 0);

  Edit("src/greet.c", "%s, %s!", "%s; %s!");
  EXPECT_EQ(Ran(Build({"-p", "hello.oxp"})), Steps({"CC src/greet.c", "LINK Debug/hello"}));
  Outcome second = Build({"-p", "other.oxp"});
  EXPECT_EQ(Ran(second), Steps({"LINK Debug/other"})) << second.output;
  EXPECT_EQ(RunProgram("Debug/other").substr(0, 18), "Hello; OrlixMake!\n");
  EXPECT_EQ(Build({"-p", "other.oxp"}).output, "orlixmake: no work to do\n");
}

TEST_F(Link, AnInputANanosecondNewerOrAProgramFromTheFutureRelinks) {
  // A library the command names by path: no File of this project makes it.
  test::WriteFile(project_ + "extra.c", "int extra(void) { return 1; }\n");
  ASSERT_EQ(
      std::system(("cd '" + project_ + "' && gcc -c extra.c && ar rcs libextra.a extra.o").c_str()),
      0);
  Edit("hello.oxp",
       "LinkParam=\"$(Objects) -o $(Config)/hello\"/>\n    <Configuration Name=\"Release\"",
       "LinkParam=\"$(Objects) libextra.a -o $(Config)/hello\"/>\n    <Configuration "
       "Name=\"Release\"");
  ASSERT_EQ(Build().exitCode, 0);
  ASSERT_EQ(Build().output, "orlixmake: no work to do\n");
  struct stat program;
  ASSERT_EQ(stat((project_ + "Debug/hello").c_str(), &program), 0);
  // One nanosecond later than the program, counted in whole nanoseconds so that a carry comes out
  // right: 100 s and 999999999 ns become 101000000000, split again below into 101 s and 0 ns. A
  // comparison in whole seconds would mostly miss the difference.
  const int64_t newer = program.st_mtim.tv_sec * 1000000000LL + program.st_mtim.tv_nsec + 1;
  test::SetModificationTime(project_ + "libextra.a", newer / 1000000000, newer % 1000000000);
  Outcome relinked = Build();
  EXPECT_EQ(Ran(relinked), Steps({"LINK Debug/hello"})) << relinked.output;
  EXPECT_EQ(Build().output, "orlixmake: no work to do\n");

  // A program dated in the future is no proof that it is current.
  test::SetModificationTime(project_ + "Debug/hello", std::time(nullptr) + 3600, 0);
  // The program is an hour ahead of now, hence newer than its inputs; a plain comparison of times
  // would skip this link.
  EXPECT_EQ(Ran(Build()), Steps({"LINK Debug/hello"}));
}

TEST_F(Link, OutOfTheTreeWhatTheLinkerReadByARelativePathIsLookedAtWhereItRan) {
  // A version script and a library found through -L, named from the
  // project's directory, where the linker runs. GNU ld lists what it read
  // only for paths without blanks.
  const std::string plain = dir_.path() + "plain/";
  fs::copy(project_, plain, fs::copy_options::recursive);
  // Build and RunProgram read project_ at each call, so from here on they work on the copy.
  project_ = plain;
  test::WriteFile(project_ + "a.map", "{ global: *; };\n");
  fs::create_directories(project_ + "vendor");
  test::WriteFile(project_ + "vendor/v.c", "int vendor(void) { return 1; }\n");
  ASSERT_EQ(std::system(("cd '" + project_ + "vendor' && gcc -c v.c && ar rcs libv.a v.o").c_str()),
            0);
  // Nothing refers to vendor(), but the linker still has to open libv.a to find that out, so the
  // archive counts as read. a.map and vendor stay relative to the project while the output moves
  // under out with $(BuildDir).
  Edit("hello.oxp", "LinkParam=\"$(Objects) -o $(Config)/hello\"",
       "LinkParam=\"$(Objects) -Wl,--version-script,a.map -Lvendor -lv -o "
       "$(BuildDir)$(Config)/hello\"");
  const std::vector<std::string> out = {"-B", "out"};
  auto with = [&out](std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), out.begin(), out.end());
    return arguments;
  };
  ASSERT_EQ(Build(with({"build"})).exitCode, 0);
  EXPECT_EQ(Build(with({"build"})).output, "orlixmake: no work to do\n");
  Outcome current = Build(with({"check"}));
  EXPECT_EQ(current.exitCode, 0) << current.output;

  const std::string link = "LINK " + project_ + "out/Debug/hello";
  for (const char* input : {"a.map", "vendor/libv.a"}) {
    SCOPED_TRACE(input);
    // Read anew for each input: the round before relinked the program, so its former time would no
    // longer do.
    struct stat program;
    ASSERT_EQ(stat((project_ + "out/Debug/hello").c_str(), &program), 0);
    const int64_t newer = program.st_mtim.tv_sec * 1000000000LL + program.st_mtim.tv_nsec + 1;
    test::SetModificationTime(project_ + input, newer / 1000000000, newer % 1000000000);
    // check reports and links nothing, so the build after it still has the link to run. The 5
    // files are the four objects and the program.
    Outcome check = Build(with({"check"}));
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_EQ(check.output, link + "\norlixmake: 1 of 5 files out of date\n");
    EXPECT_EQ(Ran(Build(with({"build"}))), Steps({link}));
    EXPECT_EQ(Build(with({"build"})).output, "orlixmake: no work to do\n");
  }
}

// A static library of two Files, and a program that links it through -L
// and -l: only the linker can tell which file that is.
class Archive : public Link {
 protected:
  void SetUp() override {
    Link::SetUp();
    const std::string files =
        "<File FileType=\"1\" RelativePath=\"src/greet.c\" Output=\"greet.o\"/>"
        "<File FileType=\"3\" RelativePath=\"src/counter.cpp\" Output=\"counter.o\"/>";
    Library(files);
    // The example's four Files are split over two projects that share Debug. -lhello stands after
    // $(Objects) because the linker takes from an archive what the objects before it left
    // undefined.
    test::WriteFile(project_ + "program.oxp",
                    "<OrlixProject><Files>"
                    "<File FileType=\"1\" RelativePath=\"src/main.c\" Output=\"main.o\"/>"
                    "<File FileType=\"2\" RelativePath=\"src/sum.s\" Output=\"sum.o\"/>"
                    "</Files><Configurations><Configuration Name=\"Debug\" "
                    "CParam=\"-c $(Source) -o $(Object)\" AsmParam=\"$(Source) -o $(Object)\" "
                    "LinkParam=\"$(Objects) -LDebug -lhello -o Debug/program\"/>"
                    "</Configurations></OrlixProject>");
    fs::remove(project_ + "hello.oxp");
  }
  void Library(const std::string& files) {
    test::WriteFile(project_ + "library.oxp",
                    "<OrlixProject><Toolchain Linker=\"ar\"/><Files>" + files +
                        "</Files><Configurations><Configuration Name=\"Debug\" "
                        "CParam=\"-c $(Source) -o $(Object)\" "
                        "LinkParam=\"rcs $(Config)/libhello.a $(Objects)\"/>"
                        "</Configurations></OrlixProject>");
  }
  std::string Members() {
    test::TempDir scratch;
    std::string command =
        "ar t '" + project_ + "Debug/libhello.a' > '" + scratch.path() + "out' 2>&1";
    return std::system(command.c_str()) == 0 ? test::ReadFile(scratch.path() + "out") : "";
  }
};

TEST_F(Archive, IsCurrentOnANoOpRebuiltWithoutARemovedMemberAndCleaned) {
  Outcome first = Build({"-p", "library.oxp"});
  ASSERT_EQ(first.exitCode, 0) << first.output;
  EXPECT_EQ(Ran(first), Steps({"CC src/greet.c", "CXX src/counter.cpp", "LINK Debug/libhello.a"}));
  EXPECT_EQ(Members(), "greet.o\ncounter.o\n");
  EXPECT_EQ(Build({"-p", "library.oxp"}).output, "orlixmake: no work to do\n");

  Library("<File FileType=\"1\" RelativePath=\"src/greet.c\" Output=\"greet.o\"/>");
  EXPECT_EQ(Ran(Build({"-p", "library.oxp"})), Steps({"LINK Debug/libhello.a"}));
  // ar's r operation adds and replaces members but deletes none: run on the old archive, it would
  // have left counter.o in it.
  EXPECT_EQ(Members(), "greet.o\n");

  ASSERT_EQ(Build({"-p", "library.oxp", "clean"}).exitCode, 0);
  EXPECT_FALSE(fs::exists(project_ + "Debug/libhello.a"));
}

TEST_F(Archive, AProgramRelinksWhenItsArchiveChanges) {
  ASSERT_EQ(Build({"-p", "library.oxp"}).exitCode, 0);
  Outcome program = Build({"-p", "program.oxp"});
  ASSERT_EQ(program.exitCode, 0) << program.output;
  // The greeting is Hi, as library.oxp passes no -DGREETING. The 17 characters are the first line,
  // 15 with its newline, then "3 ".
  EXPECT_EQ(RunProgram("Debug/program").substr(0, 17), "Hi, OrlixMake!\n3 ");
  EXPECT_EQ(Build({"-p", "program.oxp"}).output, "orlixmake: no work to do\n");

  Edit("src/greet.c", "%s, %s!", "%s; %s!");
  ASSERT_EQ(Build({"-p", "library.oxp"}).exitCode, 0);
  EXPECT_EQ(Ran(Build({"-p", "program.oxp"})), Steps({"LINK Debug/program"}));
  EXPECT_EQ(RunProgram("Debug/program").substr(0, 15), "Hi; OrlixMake!\n");
}

// The example linked through a wrapper of g++ that misbehaves as the file
// "mode" says.
class LinkerWrapper : public Link {
 protected:
  // Leaves each test with a good program on disk, its bytes in good_, and an edited greet.c, so
  // that the next build has a link to do.
  void SetUp() override {
    Link::SetUp();
    // exec keeps the process number, so the one written to wrapld.pid is that of the sleep. With
    // no mode file, or an empty one, the wrapper runs g++.
    Script("wrapld",
           "mode=$(cat mode 2>/dev/null)\n"
           "for a; do [ \"$prev\" = -o ] && out=$a; prev=$a; done\n"
           "case \"$mode\" in\n"
           "  before) echo $$ > wrapld.pid; exec sleep 30 ;;\n"
           "  after) echo partial > \"$out\"; echo $$ > wrapld.pid; exec sleep 30 ;;\n"
           "  lazy) exit 0 ;;\n"
           "  *) exec g++ \"$@\" ;;\n"
           "esac\n");
    Edit("hello.oxp", "Linker=\"g++\"", "Linker=\"./wrapld\"");
    ASSERT_EQ(Build().exitCode, 0);
    good_ = Read("Debug/hello");
    Edit("src/greet.c", "%s, %s!", "%s; %s!");
  }
  void Mode(const std::string& mode) { test::WriteFile(project_ + "mode", mode); }
  // A build interrupted while the wrapper sleeps.
  Outcome Interrupted() {
    HostProcess host({"build", "-j1"}, project_);
    // The signal must arrive while the linker runs, not during the compile of greet.c, hence the
    // wait. -1 is no exit code a test expects, so a linker that never started fails the test with
    // this text.
    if (AwaitPid("wrapld.pid") <= 0) return {"the linker never started", -1};
    kill(host.pid(), SIGINT);
    return host.Finish();
  }
  std::string good_;
};

TEST_F(LinkerWrapper, AnInterruptedLinkKeepsTheProgramItNeverTouched) {
  Mode("before");
  Outcome outcome = Interrupted();
  EXPECT_EQ(outcome.exitCode, 130) << outcome.output;
  EXPECT_EQ(Read("Debug/hello"), good_);
  Mode("");
  // greet.o was compiled before the interrupt and is not compiled again; the link that did not
  // finish is still owed.
  EXPECT_EQ(Ran(Build()), Steps({"LINK Debug/hello"}));
}

TEST_F(LinkerWrapper, AnInterruptedLinkRemovesWhatItBeganToWrite) {
  Mode("after");
  Outcome outcome = Interrupted();
  EXPECT_EQ(outcome.exitCode, 130) << outcome.output;
  // The wrapper had already overwritten the program, so what was on disk was neither the old one
  // nor a new one and had to go.
  EXPECT_FALSE(fs::exists(project_ + "Debug/hello"));
  EXPECT_NE(outcome.output.find("orlixmake: removed Debug/hello, which the interrupted tool had "
                                "changed"),
            std::string::npos)
      << outcome.output;
}

// The program of the first link is still there, so neither exit code 0 nor a file at the output
// path shows that this link wrote it.
TEST_F(LinkerWrapper, ALinkerThatWritesNothingHasFailed) {
  Mode("lazy");
  Outcome lazy = Build();
  EXPECT_EQ(lazy.exitCode, 1);
  EXPECT_NE(lazy.output.find("FAILED: LINK Debug/hello (the linker exited 0 but did not write "
                             "Debug/hello)"),
            std::string::npos)
      << lazy.output;
  EXPECT_EQ(Read("Debug/hello"), good_);
  Mode("");
  EXPECT_EQ(Ran(Build()), Steps({"LINK Debug/hello"}));
}

}  // namespace
}  // namespace orlix
