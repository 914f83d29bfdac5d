// Mistakes of a project that orlixmake finds before anything runs, with the
// real tools: each said once where it stands, exit 2, and not a file of the
// project made, changed or lost.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/host_run.h"
#include "tests/support/test_support.h"

namespace orlix {
namespace {

namespace fs = std::filesystem;
using test::Orlixmake;
using test::Outcome;

// Every file under project with what it holds (a link: where it points),
// orlixmake's own files left out.
std::map<std::string, std::string> Contents(const std::string& project) {
  std::map<std::string, std::string> contents;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(project)) {
    // 10 is the length of .orlixmake, so .orlixmake_log and .orlixmake_lock are passed over, while
    // a shorter name such as .orlix would be kept in.
    if (e.path().filename().string().compare(0, 10, ".orlixmake") == 0) continue;
    // Asked first because is_regular_file follows a link: Debug/libhello.a pointing to
    // ../elsewhere.a would count as a plain file, and its replacement by a copy would go
    // unnoticed.
    if (e.is_symlink()) {
      contents[e.path().string()] = "-> " + fs::read_symlink(e.path()).string();
    } else if (e.is_regular_file()) {
      contents[e.path().string()] = test::ReadFile(e.path().string());
    }
  }
  return contents;
}

// Changes the first occurrence alone. Debug stands before Release in hello.oxp, so an edit of text
// both might hold lands in Debug, where the messages below expect it.
void Replace(const std::string& path, const std::string& from, const std::string& to) {
  std::string text = test::ReadFile(path);
  const size_t at = text.find(from);
  // A text that is no longer in the example must stop here; with npos the replace below would
  // throw. ASSERT_NE returns from this function alone, and the caller goes on with the failure
  // recorded.
  ASSERT_NE(at, std::string::npos) << from;
  test::WriteFile(path, text.replace(at, from.size(), to));
}

// Searched for as it stands, so it has to match the example's Debug LinkParam character by
// character. The position 22:20 in the messages is where this attribute starts.
const char kLink[] = "LinkParam=\"$(Objects) -o $(Config)/hello\"";
// Goes with Linker="ar" in the cases that make an archive. ar takes no -o for its output: the word
// after the operation letters rcs names it.
const char kArchive[] = "LinkParam=\"rcs $(Config)/libhello.a $(Objects)\"";
// Closes the output where the mistake lies in what the project file says. The cases of a missing
// source or tool, and of an output that is a directory or a link on disk, end without it.
const char kNothingRun[] = "orlixmake: error: the project file has mistakes; nothing was run\n";

// Puts in the place of the project's Files a pattern (on line 6, at column
// 29), its Configuration Debug two lines down, its LinkParam on line 11.
void MakeFilesAPattern(const std::string& project, const std::string& pattern) {
  const std::string path = project + "hello.oxp";
  test::WriteFile(path, std::regex_replace(test::ReadFile(path), std::regex("<Files>[\\s\\S]*</Files>"),
                                           "<Files><Glob FileType=\"1\" Pattern=\"" + pattern +
                                               "\"/></Files>"));
}

// Builds the project as it is, then makes its Files a pattern that matches
// nothing.
void BuildThenMatchNothing(const std::string& project) {
  ASSERT_EQ(Orlixmake(project, {"build"}).exitCode, 0);
  MakeFilesAPattern(project, "source/*.c");
}

TEST(Mistakes, AreFoundBeforeAnythingRuns) {
  // Messages give the line and column in the edited file. The launcher case shows it: Compiler
  // starts at 5:14, its new text Compiler="/usr/bin/gcc" has 23 characters and a blank follows, so
  // Launcher starts at 14 + 23 + 1 = 38.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> edits;  // of hello.oxp, in its Debug
    // Does on disk what an edit cannot, after the edits are made; nullptr where they are enough.
    // It runs before the files are recorded, so what it builds or removes is part of the state
    // that must last.
    std::function<void(const std::string& project)> prepare;
    std::string message;  // all that is printed, after "hello.oxp:"
    bool tools = false;   // a mistake of the tools, which only a build looks for
  } cases[] = {
      {"a gcc compile that names no output",
       {{"CParam=\"-c $(Source) -o $(Object) -g", "CParam=\"-c $(Source) -g"}},
       nullptr,
       "20:20: error: its command names no output, but the build looks for the object of "
       "src/main.c at Debug/main.o (write -o $(Object))\n" +
           std::string(kNothingRun)},
      {"a configuration without the parameters two Files take",
       {{"CParam=\"-c $(Source) -o $(Object) -g -O0 -Wall\"", ""}},
       nullptr,
       "19:6: error: the configuration Debug has no CParam, so the tool of src/main.c and of "
       "every File without its own would run without parameters\n" +
           std::string(kNothingRun)},
      {"a tool found nowhere",
       {{"Compiler=\"gcc\"", "Compiler=\"gcc-99\""}},
       nullptr,
       "5:14: error: Compiler gcc-99 is found neither on PATH (" +
           std::string(std::getenv("PATH")) + ") nor in the tool directory (%PROJECT%)\n",
       true},
      {"a launcher found nowhere",
       {{"Compiler=\"gcc\"", "Compiler=\"/usr/bin/gcc\" Launcher=\"no-cache\""}},
       nullptr,
       "5:38: error: Launcher no-cache is found neither on PATH (" +
           std::string(std::getenv("PATH")) + ") nor in the tool directory (/usr/bin)\n",
       true},
      {"a tool path that is no program",
       {{"Linker=\"g++\"", "Linker=\"./my ld\""}},
       nullptr,
       "5:62: error: Linker ./my (the first word of \"./my ld\") is no executable file\n",
       true},
      {"a source that does not exist",
       {{"src/sum.s", "src/nosuch.s"}},
       nullptr,
       "16:24: error: the source src/nosuch.s does not exist\n"},
      {"a source gone since its object was built",
       {},
       [](const std::string& project) {
         // sum.o is built and current when its source goes. The answer must be the one given for a
         // source that never existed, not a build that carries on with the old object.
         ASSERT_EQ(Orlixmake(project, {"build"}).exitCode, 0);
         fs::remove(project + "src/sum.s");
       },
       "16:24: error: the source src/sum.s does not exist\n"},
      {"Files and no LinkParam",
       {{kLink, ""}},
       nullptr,
       "19:6: error: the configuration Debug has Files but no LinkParam: g++ would run without "
       "arguments (write LinkParam=\"$(Objects) -o $(Config)/NAME\")\n" +
           std::string(kNothingRun)},
      {"$(Object) in LinkParam",
       {{kLink, "LinkParam=\"$(Object) -o $(Config)/hello\""}},
       nullptr,
       "22:20: error: $(Object) has no value in LinkParam: the link has no one object (all the "
       "objects are $(Objects))\n" +
           std::string(kNothingRun)},
      {"an archiver told no archive",
       {{"Linker=\"g++\"", "Linker=\"ar\""}},
       nullptr,
       "22:20: error: LinkParam names no archive: ar takes its operation letters, then the "
       "archive (rcs $(Config)/libNAME.a $(Objects))\n" +
           std::string(kNothingRun)},
      {"an output named twice",
       {{kLink, "LinkParam=\"$(Objects) -o $(Config)/hello -o $(Config)/other\""}},
       nullptr,
       "22:20: error: LinkParam names its output twice (Debug/hello and Debug/other): write one "
       "-o\n" +
           std::string(kNothingRun)},
      {"an output that is a source",
       {{kLink, "LinkParam=\"$(Objects) -o src/main.c\""}},
       nullptr,
       "22:20: error: the link's output src/main.c is one of the project's sources: the link "
       "would overwrite it\n" +
           std::string(kNothingRun)},
      {"an output that is orlixmake's log",
       {{kLink, "LinkParam=\"$(Objects) -o $(Config)/.orlixmake_log\""}},
       nullptr,
       "22:20: error: the link's output Debug/.orlixmake_log is one of orlixmake's own files\n" +
           std::string(kNothingRun)},
      {"an output that is the project file",
       {{kLink, "LinkParam=\"$(Objects) -o ./hello.oxp\""}},
       nullptr,
       "22:20: error: the link's output ./hello.oxp is a project file: a build would overwrite "
       "it\n" +
           std::string(kNothingRun)},
      {"an output that is a directory",
       {},
       [](const std::string& project) { fs::create_directories(project + "Debug/hello"); },
       "22:20: error: the link's output Debug/hello is a directory: no linker can write it\n"},
      {"an archive that is a symbolic link",
       {{"Linker=\"g++\"", "Linker=\"ar\""}, {kLink, kArchive}},
       [](const std::string& project) {
         test::WriteFile(project + "elsewhere.a", "not ours to overwrite");
         fs::create_directories(project + "Debug");
         // The target is relative to Debug, where the link lies, so it leads to elsewhere.a in the
         // project's directory.
         fs::create_symlink("../elsewhere.a", project + "Debug/libhello.a");
       },
       "22:20: error: the link's output Debug/libhello.a is a symbolic link: the link would write "
       "through it into the file it points to; remove it\n"},
      {"an archive that is a directory",
       {{"Linker=\"g++\"", "Linker=\"ar\""}, {kLink, kArchive}},
       [](const std::string& project) { fs::create_directories(project + "Debug/libhello.a"); },
       "22:20: error: the link's output Debug/libhello.a is a directory: no linker can write "
       "it\n"},
      {"a misspelt attribute of the root",
       {{"<OrlixProject>", "<OrlixProject BuildDri=\"build\">"}},
       nullptr,
       "4:15: error: unknown attribute BuildDri of <OrlixProject>; did you mean BuildDir?\n" +
           std::string(kNothingRun)},
      {"a pattern's mistake, said once for the sources it matches",
       {{"<Folder Name", "<Glob FileType=\"4\" Pattern=\"src/*.h\" Output=\"h/$(Stem).o\"/><Folder Name"}},
       nullptr,
       "7:11: error: unknown FileType \"4\" (1 C, 2 assembly, 3 C++)\n" + std::string(kNothingRun)},
      {"a pattern's Output outside the project, said once for the objects it names",
       {{"<Folder Name", "<Glob FileType=\"1\" Pattern=\"src/*.h\" Output=\"../../$(Stem).o\"/>"
                         "<Folder Name"}},
       nullptr,
       "7:42: error: the object Debug/../../counter.o lies outside the project directory\n" +
           std::string(kNothingRun)},
      {"a misspelt parameter that names a variable, said alone",
       {{"<Files>", "<Variable Name=\"WARN\" Value=\"-Wall\"/><Files>"},
        {"CParam=\"-c $(Source) -o $(Object) -g -O0 -Wall\"",
         "CParm=\"-c $(Source) -o $(Object) $(WARN)\""}},
       nullptr,
       "20:20: error: unknown attribute CParm of <Configuration>; did you mean CParam?\n"
       "hello.oxp:19:6: error: the configuration Debug has no CParam, so the tool of src/main.c "
       "and of every File without its own would run without parameters\n" +
           std::string(kNothingRun)},
      {"a pattern that leaves an archive nothing to hold",
       {{"Linker=\"g++\"", "Linker=\"ar\""}, {kLink, kArchive}},
       BuildThenMatchNothing,
       "6:29: warning: the pattern source/*.c matches no file\n"
       "hello.oxp:11:20: error: the link has no input, as the pattern source/*.c matches no file "
       "and LinkParam names no other: it would write Debug/libhello.a from nothing\n" +
           std::string(kNothingRun)},
      {"a pattern whose sources went since the last build",
       {{"Linker=\"g++\"", "Linker=\"ar\""}, {kLink, kArchive}},
       [](const std::string& project) {
         // The pattern matches at first, and an archive is made from what it finds; moving src
         // away then leaves it empty while the objects and the archive remain.
         MakeFilesAPattern(project, "src/*.c");
         ASSERT_EQ(Orlixmake(project, {"build"}).exitCode, 0);
         fs::rename(project + "src", project + "moved");
       },
       "6:29: warning: the pattern src/*.c matches no file\n"
       "hello.oxp:11:20: error: the link has no input, as the pattern src/*.c matches no file "
       "and LinkParam names no other: it would write Debug/libhello.a from nothing\n" +
           std::string(kNothingRun)},
      {"a pattern that leaves a shared object only a library to search",
       {{kLink, "LinkParam=\"$(Objects) -shared -o $(Config)/libhello.so -lc\""}},
       BuildThenMatchNothing,
       "6:29: warning: the pattern source/*.c matches no file\n"
       "hello.oxp:11:20: error: the link has no input, as the pattern source/*.c matches no file "
       "and LinkParam names no other: it would write Debug/libhello.so from nothing\n" +
           std::string(kNothingRun)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    // A fresh copy for each case, so that edits do not pile up; the path ends in a slash.
    const std::string project = test::CopyOfExample(dir);
    for (const auto& edit : c.edits) Replace(project + "hello.oxp", edit.first, edit.second);
    if (c.prepare) c.prepare(project);
    const std::map<std::string, std::string> before = Contents(project);
    std::string message = "hello.oxp:" + c.message;
    const size_t at = message.find("%PROJECT%");
    // The directory is not known when the table is written, hence the mark of 9 characters. The
    // message shows it without its last slash: /tmp/x/ becomes /tmp/x.
    if (at != std::string::npos) message.replace(at, 9, project.substr(0, project.size() - 1));
    // Both commands run on the same copy, build first, so check would also meet anything that
    // build had left behind.
    for (const char* mode : {"build", "check"}) {
      SCOPED_TRACE(mode);
      // check does not look for the tools, so the same project would give no such message there.
      if (c.tools && std::string(mode) == "check") continue;
      Outcome outcome = Orlixmake(project, {mode});
      EXPECT_EQ(outcome.exitCode, 2);
      // Equality, not a search: a mistake said twice, or a second message caused by the first,
      // would fail here.
      EXPECT_EQ(outcome.output, message);
      EXPECT_EQ(Contents(project), before);
    }
  }
}

using NoMistake = test::HostProject;

TEST_F(NoMistake, AToolWithArgumentsRunsAsMakeRunsCC) {
  Edit("hello.oxp", "Compiler=\"gcc\"", "Compiler=\"gcc -std=c99\"");
  Outcome commands = Orlixmake(project_, {"commands"});
  // The words after gcc in Compiler become arguments of their own, and they stand after the -MMD
  // that orlixmake adds and before the CParam.
  EXPECT_NE(commands.output.find("gcc -MMD -std=c99 -c src/main.c -o Debug/main.o"),
            std::string::npos)
      << commands.output;
  Outcome build = Orlixmake(project_, {"build"});
  EXPECT_EQ(build.exitCode, 0) << build.output;
  EXPECT_EQ(test::Ran(build), test::kEverything);
  // A File compiled alone needs only its own tool.
  Edit("hello.oxp", "AltCompiler=\"g++\"", "AltCompiler=\"no-such-g++\"");
  EXPECT_EQ(Orlixmake(project_, {"compile", "src/main.c"}).exitCode, 0);
  // A whole build needs AltCompiler as well, which now names no program, so it stops with 2 where
  // the single compile went through.
  EXPECT_EQ(Orlixmake(project_, {"build"}).exitCode, 2);
}

TEST_F(NoMistake, ALinkThatNamesNoOutputSaysItWritesAOut) {
  Edit("hello.oxp", kLink, "LinkParam=\"$(Objects)\"");
  // A warning and not a mistake: the build goes on and exits 0, as a link without -o is valid and
  // writes a.out where the linker runs.
  const std::string warning =
      "hello.oxp:22:20: warning: LinkParam names no output: g++ will write a.out in the "
      "project's directory (write -o $(Config)/NAME)\n";
  Outcome build = Orlixmake(project_, {"build"});
  EXPECT_EQ(build.exitCode, 0) << build.output;
  EXPECT_EQ(build.output.substr(0, warning.size()), warning);
  EXPECT_NE(build.output.find("linked a.out"), std::string::npos) << build.output;
  EXPECT_TRUE(fs::exists(project_ + "a.out"));
  // a.out is tracked like a named output, so a second build finds it current; the warning is
  // repeated even though no link runs.
  EXPECT_EQ(Orlixmake(project_, {"build"}).output, warning + "orlixmake: no work to do\n");
}

}  // namespace
}  // namespace orlix
