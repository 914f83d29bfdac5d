// orlixmake building copies of the example project with the real compilers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/host_run.h"
#include "tests/support/test_support.h"

// Runs the orlixmake program as a process inside a project folder and judges it by its exit code,
// the text it prints and the files it leaves. Tests change that folder with Edit, WriteFile and
// MakeNewer, run orlixmake again, and compare the steps that Ran finds in the output. Real
// compilers do the work except in the interrupt and the many-files tests, where a small shell
// script stands in to control time and cost. The exit codes expected are 0 for success, 1 for a
// failed step or files out of date, 2 for a request that is refused and 130 for an interrupt.
extern char** environ;

namespace orlix {
namespace {

namespace fs = std::filesystem;

using test::HostProcess;
using test::kEverything;
using test::Orlixmake;
using test::Outcome;
using test::Ran;
using test::Steps;
using HostBuild = test::HostProject;

// The runs build on one another: each relies on the objects and records the run before it left, so
// their order matters.
TEST_F(HostBuild, BuildsIncrementallyAndTheProgramRuns) {
  Outcome first = Orlixmake(project_, {"build"});
  ASSERT_EQ(first.exitCode, 0) << first.output;
  EXPECT_EQ(Ran(first), kEverything);
  EXPECT_NE(first.output.find("4 compiled, 0 up to date, 0 failed, linked"), std::string::npos);

  Outcome program = {"", 0};
  {
    test::TempDir scratch;
    // std::system returns only a status, so what the program prints goes through a file. The
    // single quotes keep a path with blanks in one word.
    std::string command = "'" + project_ + "Debug/hello' > '" + scratch.path() + "out'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Read inside the block, while the scratch folder is still in scope.
    program.output = test::ReadFile(scratch.path() + "out");
  }
  EXPECT_EQ(program.output,
            "Hello, OrlixMake!\n3 words in \"one two three\"\n1 + 2 + ... + 10 = 55\n");

  // Nothing changed: nothing runs, not even the link.
  Outcome second = Orlixmake(project_, {});
  ASSERT_EQ(second.exitCode, 0) << second.output;
  EXPECT_EQ(Ran(second), std::vector<std::string>{});
  EXPECT_EQ(second.output, "orlixmake: no work to do\n");

  MakeNewer("src/greet.h");  // included by main.c and greet.c
  Outcome third = Orlixmake(project_, {"build"});
  // Only the two sources that include the header compile again; the C++ and assembly objects are
  // kept, yet the link runs because two of its inputs are new.
  EXPECT_EQ(Ran(third), Steps({"CC src/main.c", "CC src/greet.c", "LINK Debug/hello"}));

  Outcome all = Orlixmake(project_, {"rebuild"});
  // Everything was current after the run before, so a plain build would have had nothing to run.
  EXPECT_EQ(Ran(all), kEverything);

  // The project calls this configuration Release: the name is found whatever its case, and the
  // folder takes the project's spelling.
  Outcome release = Orlixmake(project_, {"-c", "release"});
  EXPECT_EQ(release.exitCode, 0) << release.output;
  EXPECT_TRUE(fs::exists(project_ + "Release/hello"));
}

TEST_F(HostBuild, AFailedCompileShowsTheCompilerAndTheCommand) {
  // The added words stand before the definition, so that gcc itself refuses the file.
  Edit("src/greet.c", "void greet", "syntax error here void greet");
  Outcome outcome = Orlixmake(project_, {"build"});
  EXPECT_EQ(outcome.exitCode, 1);
  // The exit code in this line is gcc's; the 1 checked above is orlixmake's own.
  EXPECT_NE(outcome.output.find("FAILED: CC src/greet.c (exit code 1)"), std::string::npos)
      << outcome.output;
  EXPECT_NE(outcome.output.find("gcc -MMD -c src/greet.c -o Debug/greet.o"), std::string::npos);
  EXPECT_NE(outcome.output.find("error:"), std::string::npos);
  EXPECT_NE(outcome.output.find("failed"), std::string::npos);
}

TEST_F(HostBuild, ACompilerWhosePathHasBlanksGetsItsDependencyFile) {
  fs::create_directories(project_ + "my tools");
  // The link keeps the name gcc, by which a compiler is known to take -MMD. Were the command cut
  // at the blank, the tool would read as "./my" and no dependency file would be asked for.
  fs::create_symlink("/usr/bin/gcc", project_ + "my tools/gcc");
  Edit("hello.oxp", "Compiler=\"gcc\"", "Compiler=\"./my tools/gcc\"");
  Outcome outcome = Orlixmake(project_, {"build"});
  ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
  EXPECT_TRUE(fs::exists(project_ + "Debug/main.d"));
  // Shown as the command line the compiler gets.
  EXPECT_NE(Orlixmake(project_, {"commands"}).output.find("\"./my tools/gcc\" -MMD -c src/main.c"),
            std::string::npos);
}

TEST_F(HostBuild, TheCompileDatabaseLeavesOutAndNamesAFileWhoseNameIsNotUtf8) {
  // Another system's encoding wrote the name: Latin-1's e with an acute accent.
  fs::create_directories(project_ + "src/more");
  // The byte E9 opens a three-byte sequence in UTF-8, and the '.' after it cannot continue one, so
  // the name is not valid.
  test::WriteFile(project_ + "src/more/caf\xe9.c", "int cafe(void) { return 1; }\n");
  test::WriteFile(project_ + "src/more/tea.c", "int tea(void) { return 2; }\n");
  Edit("hello.oxp", "<File FileType=\"2\"",
       "<Glob FileType=\"1\" Pattern=\"src/more/*.c\"/><File FileType=\"2\"");
  Outcome commands = Orlixmake(project_, {"commands", "--compdb"});
  EXPECT_EQ(commands.exitCode, 0) << commands.output;
  EXPECT_NE(commands.output.find("orlixmake: warning: compile_commands.json leaves out "
                                 "src/more/caf\xe9.c: its name is not UTF-8, which JSON must be\n"),
            std::string::npos)
      << commands.output;
  // The example's four sources and tea.c make five; the file left out is not counted, and the exit
  // code stays 0.
  EXPECT_NE(commands.output.find("compile_commands.json (5 entries)"), std::string::npos);
  // Read as JSON is read: strictly UTF-8.
  const std::string strict =
      "python3 -c \"import json,sys; d=json.load(open(sys.argv[1], encoding='utf-8', "
      "errors='strict')); sys.exit(0 if 'src/more/tea.c' in [e['file'] for e in d] and "
      "len(d) == 5 else 1)\" '" +
      project_ + "compile_commands.json'";
  // Python exits with another code than 0 when a byte does not decode, so this also fails if the
  // bad name got into the file.
  EXPECT_EQ(std::system(strict.c_str()), 0) << Read("compile_commands.json");
}

TEST_F(HostBuild, CheckCommandsAndCompileDoWhatTheySay) {
  Outcome check = Orlixmake(project_, {"check"});
  EXPECT_EQ(check.exitCode, 1);
  // Nothing is built yet, so the four sources and the link all count: 5 of 5.
  EXPECT_EQ(check.output,
            "src/main.c\nsrc/greet.c\nsrc/counter.cpp\nsrc/sum.s\nLINK Debug/hello\n"
            "orlixmake: 5 of 5 files out of date\n");

  Outcome commands = Orlixmake(project_, {"commands", "--compdb"});
  EXPECT_EQ(commands.exitCode, 0) << commands.output;
  EXPECT_NE(commands.output.find("gcc -MMD -c src/main.c -o Debug/main.o -g -O0 -Wall\n"),
            std::string::npos);
  EXPECT_NE(commands.output.find(
                "g++ Debug/main.o Debug/greet.o Debug/counter.o Debug/sum.o -o Debug/hello\n"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(project_ + "Debug/main.o"));  // nothing ran
  std::string count =
      "python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); "
      "sys.exit(0 if len(d) == 4 and all(e['file'] and e['command'] and e['directory'] "
      "for e in d) else 1)\" '" +
      project_ + "compile_commands.json'";
  EXPECT_EQ(std::system(count.c_str()), 0) << Read("compile_commands.json");

  Outcome compile = Orlixmake(project_, {"compile", "src/counter.cpp"});
  EXPECT_EQ(compile.exitCode, 0) << compile.output;
  // Compiling one File neither compiles the others nor links.
  EXPECT_EQ(Ran(compile), std::vector<std::string>{"CXX src/counter.cpp"});
  EXPECT_TRUE(fs::exists(project_ + "Debug/counter.o"));
  EXPECT_FALSE(fs::exists(project_ + "Debug/main.o"));
  // This file is in the project, but it is assembly, which compile refuses; the misspelt name
  // below is refused because no File has it.
  EXPECT_EQ(Orlixmake(project_, {"compile", "src/sum.s"}).exitCode, 2);
  for (const char* mode : {"compile", "explain"}) {
    Outcome nowhere = Orlixmake(project_, {mode, "src/mian.c"});
    EXPECT_EQ(nowhere.exitCode, 2);
    EXPECT_NE(nowhere.output.find("orlixmake: error: no File named src/mian.c in hello.oxp; did "
                                  "you mean src/main.c?"),
              std::string::npos)
        << nowhere.output;
  }

  // Only a full build brings the objects and the link up to date, so that the check after it can
  // exit with 0.
  Outcome after = Orlixmake(project_, {"build"});
  Outcome clean = Orlixmake(project_, {"check"});
  EXPECT_EQ(clean.exitCode, 0) << clean.output;
}

TEST_F(HostBuild, CtrlCEndsTheToolRemovesItsObjectAndExits130) {
  // A compiler that writes part of its object and then takes its time.
  test::WriteFile(project_ + "slowcc",
                  "#!/bin/sh\n"
                  "while [ $# -gt 0 ]; do [ \"$1\" = -o ] && out=\"$2\"; shift; done\n"
                  "echo partial > \"$out\"\n"
                  "echo $$ > slowcc.pid\n"
                  "exec sleep 30\n");
  fs::permissions(project_ + "slowcc", fs::perms::owner_all);
  Edit("hello.oxp", "Compiler=\"gcc\"", "Compiler=\"./slowcc\"");

  HostProcess host({"build", "-j1"}, project_);
  // The script writes its object before its pid, so once the pid is there a partial object exists
  // to be removed. As exec keeps the process, the pid is then that of sleep.
  pid_t tool = AwaitPid("slowcc.pid");
  ASSERT_GT(tool, 0);

  // A guard against a hang, far above the second a tool is given to end.
  auto start = std::chrono::steady_clock::now();
  // The signal goes to orlixmake alone, so if the tool ends early, it is orlixmake that ended it.
  kill(host.pid(), SIGINT);
  Outcome outcome = host.Finish();
  // The tool would sleep for 30 seconds, so a host that merely waited for it would miss this
  // limit.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  // 130 is 128 plus 2, the number of SIGINT, as shells report it.
  EXPECT_EQ(outcome.exitCode, 130) << outcome.output;
  EXPECT_NE(outcome.output.find("orlixmake: interrupted (Ctrl-C)"), std::string::npos);
  EXPECT_FALSE(fs::exists(project_ + "Debug/main.o"));
  EXPECT_TRUE(test::ProcessGone(static_cast<uint32_t>(tool)) || !test::ProcessRunning(tool));
  // Off a terminal a step's line comes as it ends; this one never did.
  EXPECT_EQ(Ran(outcome), std::vector<std::string>{});
}

TEST_F(HostBuild, RefusesProjectsItCannotRead) {
  struct Case {
    const char* name;
    std::string xml;
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {"not XML", "this is not XML", {}, "bad.oxp:1:16: error: No document element found"},
      {"cut short", "<OrlixProject>\n<Files>\n", {}, "bad.oxp:2:8: error: Start-end tags mismatch"},
      {"another root", "<Project/>", {}, "bad.oxp: error: the root element is <Project>"},
      {"unknown configuration",
       Read("hello.oxp"),
       {"-c", "Profile"},
       "error: no configuration named 'Profile' (the project has Debug, Release)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder of its own for each case, so that bad.oxp is the only project there and is found
    // without being named.
    test::TempDir dir;
    test::WriteFile(dir / "bad.oxp", c.xml);
    Outcome outcome = Orlixmake(dir.path(), c.arguments);
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_NE(outcome.output.find(c.message), std::string::npos) << outcome.output;
  }
  test::TempDir empty;
  // A folder without a project and a command that does not exist are refused with the same code as
  // an unreadable project.
  EXPECT_EQ(Orlixmake(empty.path(), {}).exitCode, 2);
  EXPECT_EQ(Orlixmake(project_, {"frobnicate"}).exitCode, 2);
}

TEST_F(HostBuild, BuildsThousandsOfFilesInDeepFolders) {
  // A compiler that only writes its object, so that the engine is what is
  // measured here, not gcc.
  test::WriteFile(project_ + "touchcc",
                  "#!/bin/sh\nwhile [ $# -gt 0 ]; do [ \"$1\" = -o ] && out=\"$2\"; shift; done\n: "
                  "> \"$out\"\n");
  fs::permissions(project_ + "touchcc", fs::perms::owner_all);
  const int kFiles = 2000;
  std::string xml = "<OrlixProject><Toolchain Compiler=\"./touchcc\" Linker=\"true\"/><Files>";
  for (int i = 0; i < kFiles; ++i) {
    std::string name = "gen/f" + std::to_string(i) + ".c";
    test::MakeDirectory(project_ + "gen");
    test::WriteFile(project_ + name, "#include \"common.h\"\n");
    // Each run of 100 Files sits in three nested Folders: they open before File 0 and close after
    // File 99, open again before File 100, and so on.
    xml += std::string(i % 100 == 0 ? "<Folder><Folder><Folder>" : "") +
           "<File FileType=\"1\" RelativePath=\"" + name + "\" Output=\"o/" + std::to_string(i) +
           ".o\"/>" + (i % 100 == 99 ? "</Folder></Folder></Folder>" : "");
  }
  test::WriteFile(project_ + "gen/common.h", "");
  xml +=
      "</Files><Configurations><Configuration Name=\"Debug\" CParam=\"-c $(Source) -o "
      "$(Object)\" "
      "LinkParam=\"$(Objects)\"/></Configurations></OrlixProject>";
  // Leaves many.oxp as the only project file in the folder.
  fs::remove(project_ + "hello.oxp");
  test::WriteFile(project_ + "many.oxp", xml);

  Outcome first = Orlixmake(project_, {"build"});
  ASSERT_EQ(first.exitCode, 0) << first.output.substr(0, 2000);
  EXPECT_NE(first.output.find("2000 compiled, 0 up to date, 0 failed, linked"), std::string::npos);
  // A link that names no output runs only when a File is compiled.
  Outcome second = Orlixmake(project_, {"build"});
  EXPECT_EQ(second.output, "orlixmake: no work to do\n");
  MakeNewer("gen/common.h");
  Outcome third = Orlixmake(project_, {"check"});
  // The 2000 Files and the link make 2001.
  EXPECT_NE(third.output.find("2001 of 2001 files out of date"), std::string::npos);
}

}  // namespace
}  // namespace orlix
