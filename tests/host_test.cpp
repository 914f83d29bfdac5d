// The command-line host's own pieces: placeholders, the project file, the
// compile database.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/build_log.h"
#include "host/command_text.h"
#include "host/compile_database.h"
#include "host/explain.h"
#include "host/placeholders.h"
#include "host/project_check.h"
#include "host/project_file.h"
#include "host/project_settings.h"
#include "host/utf8_text.h"
#include "platform/os.h"
#include "tests/support/host_run.h"
#include "tests/support/test_support.h"

namespace orlix {
namespace {

// The project directory and the second object hold a space and the first object does not, so one
// set of values shows both what must be quoted and what must stay bare. The source and the object
// are not part of it: they are passed to each Expand call.
Placeholders Values() {
  return Placeholders("Debug", "/home/me/my project/", {"Debug/a.o", "Debug/b c.o"});
}

// Quoting depends on where a placeholder stands. Bare, $(Objects) gives a word for each object and
// quotes only the one with a space; inside double quotes the same list becomes one word, joined by
// spaces, with no quotes added.
TEST(Placeholders, FillsKnownNamesQuotedWhereTheyStand) {
  struct Case {
    const char* command;
    const char* expanded;
    const char* windows;  // by the C runtime's rules, where they differ
  } cases[] = {
      {"-c $(Source) -o $(Object)", "-c src/main.c -o Debug/main.o", nullptr},
      {"$(Objects) -o $(Config)/app", "Debug/a.o 'Debug/b c.o' -o Debug/app",
       "Debug/a.o \"Debug/b c.o\" -o Debug/app"},
      {"-I$(ProjectDir)include", "-I'/home/me/my project/'include",
       "-I\"/home/me/my project/\"include"},
      {"\"$(Source)\" \"-I$(ProjectDir)\"", "\"src/main.c\" \"-I/home/me/my project/\"", nullptr},
      {"\"$(Objects)\"", "\"Debug/a.o Debug/b c.o\"", nullptr},
      // No single quotes on Windows: each value a word of its own there.
      {"'$(Source)' '$(ProjectDir)'", "'src/main.c' '/home/me/my project/'",
       "'src/main.c' '\"/home/me/my project/\"'"},
      {"\"it's $(Config)\" 'say \"$(Config)\"'", "\"it's Debug\" 'say \"Debug\"'", nullptr},
      {"\\\"$(Config)", "\\\"Debug", nullptr},  // an escaped quote opens nothing
      {"$(Source", "$(Source", nullptr},
      {"$(echo x)", "$(echo x)", nullptr},  // the shell's own, not a placeholder
      {"$$(Source)", "$src/main.c", nullptr},
      {"", "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    std::string expanded, error;
    // Text that only resembles a placeholder must succeed as well: "$(Source" is never closed and
    // "$(echo x)" has a space in it, so both come through unchanged.
    ASSERT_TRUE(Values().Expand(c.command, "src/main.c", "Debug/main.o", &expanded, &error))
        << error;
    EXPECT_EQ(expanded, test::ByQuoting(c.expanded, c.windows ? c.windows : c.expanded));
  }
  std::string expanded, error;
  // A closed name that is not known is an error instead of being left for the shell. Compare
  // "$(echo x)" above, which passes because its space keeps it from being a name.
  EXPECT_FALSE(Values().Expand("-c $(Sorce)", "a.c", "a.o", &expanded, &error));
  EXPECT_EQ(error, "unknown placeholder $(Sorce)");
  // "$(B " meets a space before any closing bracket, so it yields no name, and the scan must go on
  // from there to find $(C). In "$$(D)" the first dollar is plain text and D still counts, which
  // agrees with "$$(Source)" expanding to "$src/main.c" above.
  EXPECT_EQ(PlaceholderNames("$(A) $(B $(C)x $$(D)"), (std::vector<std::string>{"A", "C", "D"}));
}

// clang-format off
const char* const kHostileNames[] = {
    "$(touch PWNED).c", "`touch PWNED`.c", "a;touch PWNED;.c", "x\"; touch PWNED; \".c",
    "$HOME.c",          "back\\slash.c",  "with space.c",     "it's.c",
    "new\nline.c",      "-n.c",             "a&echo PWNED>PWNED", "trailing\\",
    "quote\"\\",
};
// clang-format on

TEST(Placeholders, NoNameRunsAnythingWhereverItStands) {
  // The shell runs a command on POSIX; on Windows a command line starts the
  // tool itself, which the test tool's "say" shows as it receives it.
  const std::vector<std::string> contexts =
      test::ByQuoting("", "x").empty()
          ? std::vector<std::string>{"printf '%s\\n' $(Source)", "printf '%s\\n' \"$(Source)\"",
                                     "printf '%s\\n' '$(Source)'"}
          : std::vector<std::string>{test::ToolCommand("say $(Source)"),
                                     test::ToolCommand("say \"$(Source)\"")};
  for (const char* name : kHostileNames) {
    for (const std::string& context : contexts) {
      SCOPED_TRACE(std::string(name) + " in " + context);
      // A directory for each pair of name and context, so a PWNED left by one pair cannot fail the
      // pairs after it.
      test::TempDir dir;
      std::string command, error;
      // Expand may refuse a name, but only for the reasons checked below; a refusal for any other
      // reason fails the test. With "it's.c" in '$(Source)' the name's own quote would end the
      // quoted text, so there is nothing to run and the pair ends here.
      if (!Values().Expand(context, name, "a.o", &command, &error)) {
        // Only a single quote cannot stand inside single quotes, and on
        // Windows nothing hides a "$(" from a later expansion.
        const bool single = std::string(name).find('\'') != std::string::npos &&
                            context.find("'$(Source)'") != std::string::npos;
        EXPECT_TRUE(single || std::string(name).find("$(") != std::string::npos) << error;
        continue;
      }
      // The whole output is compared, so quoting may neither lose nor add a byte: the newline
      // inside "new\nline.c" and the last backslash of "trailing\\" must both come back. The "\n"
      // added here is the one printed after the name.
      EXPECT_EQ(test::ThroughTheShell(command, dir), std::string(name) + "\n");
      // The output alone is not enough, since touch prints nothing when it runs.
      EXPECT_FALSE(test::Exists(dir / "PWNED"));
    }
  }
}

TEST(CommandText, ACommandMadeACommandLineGivesTheToolTheWordsOrlixmakeReads) {
  // Read again by orlixmake's rules, the line gives the same words, so that
  // it can be filled in and read again.
  for (const char* name : kHostileNames) {
    SCOPED_TRACE(name);
    // The name goes in by shell quoting and must come out of two readers: os::SplitCommandLine,
    // which reads a command line as the platform does, and SplitShellWords. For "with space.c"
    // both must give five words, not six.
    const std::string line = CommandLineOf("tool -c " + ShellQuote(name) + " -o x.o");
    const std::vector<std::string> words = {"tool", "-c", name, "-o", "x.o"};
    EXPECT_EQ(os::SplitCommandLine(line), words);
    EXPECT_EQ(SplitShellWords(line), words);
  }
  // The double space and the tab survive, which splitting the command into words and joining them
  // again would not allow.
  EXPECT_EQ(CommandLineOf("gcc  -c\ta.c"), "gcc  -c\ta.c");  // nothing quoted: as it is
}

TEST(CompileDatabase, EscapesJsonStrings) {
  std::string json = CompileDatabaseJson({{"/d", "cc -DX=\"a\\b\"\t", "f.c"}});
  EXPECT_EQ(json,
            "[\n  {\"directory\": \"/d\", \"command\": \"cc -DX=\\\"a\\\\b\\\"\\t\", \"file\": "
            "\"f.c\"}\n]\n");
  // No entries still give a valid JSON array, not an empty file.
  EXPECT_EQ(CompileDatabaseJson({}), "[\n]\n");
}

// The two sides of the upper limit are both here: F4 8F BF BF is U+10FFFF and passes, F4 90 80 80
// would be U+110000 and does not. The literal with the two-byte letters is split before "e.c"
// because a hex escape takes every hex digit that follows, and e is one.
TEST(Utf8Text, TellsWellFormedUtf8FromOtherBytes) {
  struct Case {
    const char* name;
    std::string text;
    bool utf8;
  } cases[] = {
      {"ASCII", "src/main.c", true},
      {"two-byte letters",
       "gr\xc3\xbc\xc3\x9f"
       "e.c",
       true},
      {"three bytes", "\xe2\x82\xac", true},
      {"four bytes, the last code point", "\xf4\x8f\xbf\xbf", true},
      {"Latin-1", "caf\xe9.c", false},
      {"a continuation byte alone", "a\x80", false},
      {"cut short", "gr\xc3", false},
      {"an overlong slash", "\xc0\xaf", false},
      {"an overlong three-byte form", "\xe0\x80\xaf", false},
      {"a surrogate", "\xed\xa0\x80", false},
      {"past U+10FFFF", "\xf4\x90\x80\x80", false},
      {"a lead byte beyond any", "\xf8\x88\x80\x80\x80", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsUtf8(c.text), c.utf8) << c.name;
}

class ProjectFileTest : public ::testing::Test {
 protected:
  // Writes the XML to p.oxp and reads it back through LoadProjectFile, as the host would from
  // disk. Each call overwrites the same file, so positions in messages always refer to the latest
  // text. A caller that needs no message may leave error out.
  bool Load(const std::string& xml, std::string* error = nullptr) {
    test::WriteFile(dir_ / "p.oxp", xml);
    // A new project for each call: tests load many texts in a loop, and files or configurations of
    // an earlier one must not remain. Until the first call the pointer is null.
    project_.reset(new ProjectFile);
    std::string ignored;
    return LoadProjectFile(dir_ / "p.oxp", project_.get(), error ? error : &ignored);
  }
  test::TempDir dir_;
  std::unique_ptr<ProjectFile> project_;
};

TEST_F(ProjectFileTest, ListsTheFilesABuildHandsOn) {
  ASSERT_TRUE(Load(R"(<?xml version="1.0"?>
<!-- a comment --><?pi data?>
<orlixproject>
  <Toolchain Compiler="clang"/>
  <Files>
    <File FileType="1" RelativePath="src\a.c" Output="obj\a.o"/>
    <Folder><Folder><file FileType=" 3x" RelativePath="b &amp; c.cpp" Output="b.o"/></Folder></Folder>
    <File FileType="2" RelativePath="s.s" Output="s.o"><File FileType="1" RelativePath="nested.c"/></File>
    <File/>
  </Files>
  <Configurations>
    <Configuration Name="Debug"/><Configuration/><Configuration Name="Release"/>
  </Configurations>
  <Elsewhere><File FileType="1" RelativePath="outside.c"/></Elsewhere>
</orlixproject>)"));
  std::vector<std::string> sources;
  std::vector<int> types;
  for (const SourceFile& f : project_->files) {
    sources.push_back(test::Slashed(f.source));
    types.push_back(f.type);
  }
  // Document order is kept. A bare <File/> is still listed, with an empty source, so that a later
  // check can report it.
  EXPECT_EQ(sources, (std::vector<std::string>{"src/a.c", "b & c.cpp", "s.s", ""}));
  // The type is read as a leading number: " 3x" gives 3, with the space skipped and the x ignored,
  // and a missing FileType gives 0.
  EXPECT_EQ(types, (std::vector<int>{1, 3, 2, 0}));
  EXPECT_EQ(test::Slashed(project_->files[0].output), "obj/a.o");
  EXPECT_EQ(project_->configurations, (std::vector<std::string>{"Debug", "Release"}));
  EXPECT_EQ(project_->toolchain.compiler, "clang");
  // The Toolchain names only a compiler, so the linker keeps its default; choosing clang does not
  // change it.
  EXPECT_EQ(project_->toolchain.linker, "g++");
  // The search ignores letter case but returns the project's own spelling, which matters where the
  // name becomes a directory. No match gives null, so a caller must test the result before reading
  // it.
  EXPECT_EQ(*FindConfiguration(*project_, "release"), "Release");
  EXPECT_EQ(FindConfiguration(*project_, "Profile"), nullptr);
  // The directory ends in a separator, so a relative name can be appended to it directly.
  EXPECT_EQ(test::Slashed(project_->directory).back(), '/');
}

TEST_F(ProjectFileTest, NamesWhereTheFileIsWrong) {
  struct Case {
    const char* xml;
    const char* error;  // after the file's path
  } cases[] = {
      {"not xml at all", ":1:15: error: "},
      {"<OrlixProject>\n  <Files>\n</OrlixProject>", ":3:3: error: Start-end tags mismatch"},
      {"<OrlixProject>\n<Files>\n", ":2:8: error: Start-end tags mismatch"},
      {"<Project/>", ": error: the root element is <Project>, not <OrlixProject>"},
      {"", ":1:1: error: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    std::string error;
    EXPECT_FALSE(Load(c.xml, &error));
    // Only the beginning is compared: the path, the position and the words given in the case. What
    // the XML parser adds after that is left free. Columns count from 1, and an error at the end
    // of the text stands one past it: "not xml at all" has 14 characters and is reported at 1:15.
    EXPECT_EQ(error.substr(0, (dir_ / "p.oxp").size() + std::string(c.error).size()),
              (dir_ / "p.oxp") + c.error);
  }
  std::string error;
  EXPECT_FALSE(LoadProjectFile(dir_ / "missing.oxp", project_.get(), &error));
  EXPECT_NE(error.find("cannot read"), std::string::npos);
}

TEST_F(ProjectFileTest, TellsEachMistakeWhereItStands) {
  const std::string files =
      "<File FileType=\"1\" RelativePath=\"a.c\" Output=\"a.o\"/>\n";  // line 3
  struct Case {
    const char* name;
    std::string files;    // the body of <Files>, from line 3
    std::string configs;  // the attributes of the Debug configuration
    std::string message;  // after "p.oxp:"
    bool error;
  } cases[] = {
      {"a misspelt attribute", "<File FileType=\"1\" Relativepath=\"a.c\" Output=\"a.o\"/>", "",
       "3:20: error: unknown attribute Relativepath of <File>; did you mean RelativePath?", true},
      {"a misspelt parameter", files, "Cparam=\"-c $(Source) -o $(Object)\"",
       "10:64: error: unknown attribute Cparam of <Configuration>; did you mean CParam?", true},
      {"a misspelt FileType", "<File FileTyp=\"1\" RelativePath=\"a.c\" Output=\"a.o\"/>", "",
       "3:7: error: unknown attribute FileTyp of <File>; did you mean FileType?", true},
      {"an unknown FileType", "<File FileType=\"7\" RelativePath=\"a.c\" Output=\"a.o\"/>", "",
       "3:7: error: unknown FileType \"7\"", true},
      {"no Output", "<File FileType=\"1\" RelativePath=\"a.c\"/>", "",
       "3:2: error: a File without an Output", true},
      {"no RelativePath", "<File FileType=\"1\" Output=\"a.o\"/>", "",
       "3:2: error: a File without a RelativePath", true},
      {"two Files, one Output",
       files + "<File FileType=\"1\" RelativePath=\"b.c\" Output=\"a.o\"/>", "",
       "4:39: error: the object Debug/a.o is the Output of the File at 3:2 too", true},
      {"an Output that is a source",
       "<File FileType=\"1\" RelativePath=\"a.c\" Output=\"../a.c\"/>", "",
       "3:39: error: the object Debug/../a.c is one of the project's sources", true},
      {"an Output outside the project",
       "<File FileType=\"1\" RelativePath=\"a.c\" Output=\"../../x.o\"/>", "",
       "3:39: error: the object Debug/../../x.o lies outside the project directory", true},
      {"own parameters without the configuration",
       "<File FileType=\"1\" RelativePath=\"a.c\" Output=\"a.o\"><CParam Release=\"-c\"/></File>",
       "", "3:53: error: this File's own <CParam> has no Debug attribute", true},
      {"own parameters in the wrong letter case",
       "<File FileType=\"1\" RelativePath=\"a.c\" Output=\"a.o\"><CParam debug=\"-c\"/></File>", "",
       "3:60: error: <CParam> attribute debug names no configuration; did you mean Debug?", true},
      {"a command that writes another object", files, "CParam=\"-c $(Source) -o a.o\"",
       "10:29: error: its command writes a.o, but the build looks for the object of a.c at "
       "Debug/a.o",
       true},
      {"an assembler command that names no output, a warning: as is not gcc",
       "<File FileType=\"2\" RelativePath=\"a.s\" Output=\"a.o\"/>", "AsmParam=\"$(Source)\"",
       "9:64: warning: its command names no output, but the build looks for the object of a.s at "
       "Debug/a.o",
       false},
      {"a File misspelt as a folder", "<Fiel FileType=\"1\" RelativePath=\"a.c\" Output=\"a.o\"/>",
       "", "3:2: error: unknown element <Fiel> in <Files>; did you mean File?", true},
      {"an empty configuration name", files, "Name=\"\"",
       "10:51: error: the configuration name \"\" is no directory name", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The defaults are added only where the case does not set the attribute itself, because XML
    // forbids the same attribute twice in one element.
    std::string configs = c.configs.find("Name=") == std::string::npos ? "Name=\"Debug\" " : "";
    // The search minds letter case, so the misspelt Cparam does not count and the default CParam
    // goes in before it. That gives its column: CParam starts at 29 and takes 34 characters, a
    // space follows, and Cparam stands at 64. Changing the default text moves the expected
    // columns.
    if (c.configs.find("CParam") == std::string::npos)
      configs += "CParam=\"-c $(Source) -o $(Object)\" ";
    ASSERT_TRUE(Load("<OrlixProject>\n<Files>\n" + c.files +
                     "\n</Files>\n<Toolchain Compiler=\"gcc\" Mine=\"x\"/>\n<Mine/>\n"
                     "<Configurations>\n<Configuration Name=\"Release\"/>\n<Configuration " +
                     configs + c.configs +
                     " LinkParam=\"$(Objects) -o app\"/>\n"
                     "</Configurations>\n</OrlixProject>\n"));
    std::string all;
    bool found = false;
    for (const Problem& p : CheckProject(*project_, "Debug")) {
      std::string text = test::Slashed(Describe(p));
      all += text + "\n";
      // The message must begin with the expected text and have the expected severity; a warning in
      // place of an error does not count as found.
      if (text.find(test::Slashed(dir_ / "p.oxp") + ":" + c.message) == 0 && p.error == c.error)
        found = true;
    }
    EXPECT_TRUE(found) << all;
  }

  // What the library does not read is only a warning: a host's own names.
  // XML's own names are none.
  ASSERT_TRUE(Load("<OrlixProject Mine=\"x\" xmlns:ide=\"urn:ide\"><Files>" + files +
                   "</Files><Toolchain Compiler=\"gcc\" Mine=\"x\"/><Mine/><Configurations>"
                   "<Configuration Name=\"Debug\" CParam=\"-c $(Source) -o $(Object)\" "
                   "LinkParam=\"$(Objects) -o app\"/></Configurations></OrlixProject>"));
  std::vector<Problem> problems = CheckProject(*project_, "Debug");
  // The three are Mine on the root element, Mine on <Toolchain> and the element <Mine/>. The
  // xmlns:ide attribute adds none.
  ASSERT_EQ(problems.size(), 3u);
  for (const Problem& p : problems) EXPECT_FALSE(p.error) << Describe(p);
}

TEST_F(ProjectFileTest, ADirectoryIsNoProjectFile) {
  std::string error;
  // Load has not run in this test, so the project pointer is null here: the directory has to be
  // refused before anything is stored in a project.
  EXPECT_FALSE(LoadProjectFile(dir_.path(), project_.get(), &error));
  EXPECT_NE(error.find("is a directory"), std::string::npos) << error;
}

// The directory is recorded with the log, so passing another one for the same files stands for a
// project tree that was copied elsewhere.
LogPlace PlaceIn(const test::TempDir& dir, const std::string& directory = "/project/") {
  return LogPlace{dir / ".orlixmake_log", dir / ".orlixmake_lock", directory, 64 << 20};
}

bool NeverInterrupted() { return false; }

TEST(BuildLog, KeepsWhatItRecordsAndSurvivesWhatItCannotRead) {
  test::TempDir dir;
  std::string error;
  {
    // The inner block ends the log's life before its file is read below. Of the outputs recorded,
    // a.o keeps only its last command and b.o is forgotten, which leaves a.o and app: the 2
    // entries that most cases expect.
    BuildLog log;
    ASSERT_EQ(log.Open(PlaceIn(dir), nullptr, NeverInterrupted, &error), BuildLog::Opened::kOpened)
        << error;
    EXPECT_FALSE(log.existed());
    log.Record("Debug/a.o", "gcc -c a.c\t-o \"a b\"\\n", {12, 345});
    log.Record("Debug/b.o", "gcc -c b.c", {1, 2});
    log.Record("Debug/a.o", "gcc -c a.c -O2", {13, 346});
    log.Forget("Debug/b.o");
    // Fields in a line are separated by tabs, as the tails below show, so the tab inside
    // "lib\tdir/x.a" has to be escaped on writing and restored on reading.
    log.Record("Debug/app", "g++ -o Debug/app", {9, 9}, {"/usr/lib/libm.so", "lib\tdir/x.a"});
  }
  const std::string path = PlaceIn(dir).log;
  std::string text = test::ReadFile(path);
  const std::string nuls(300, '\0');
  struct Case {
    const char* name;
    std::string tail;  // appended to what the log holds
    // Counts the 2 entries already there plus what the tail adds. A damaged line is dropped by
    // itself: the line of NUL bytes adds nothing, yet g.o after it is read, which makes 3.
    size_t entries;
  } cases[] = {
      {"as written", "", 2},
      {"a torn last line", "Debug/c.o\t5\t6\tgcc -c c", 2},
      {"random bytes", std::string("\x01\xff\t\t\0\t\n\t7\tx\t\n", 12), 2},
      {"a line of 20 MB", std::string(20 << 20, 'x') + "\n", 2},
      {"a command of 1 MB", "Debug/d.o\t1\t2\t" + std::string(1 << 20, 'c') + "\n", 3},
      {"numbers that are not", "Debug/e.o\t-1\tx\tgcc\n", 2},
      {"an input badly escaped", "Debug/f.o\t1\t2\tgcc\tx\\q\n", 2},
      {"a line of NUL bytes", nuls + "\nDebug/g.o\t1\t2\tgcc\n", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew from the same text for each case, so no tail builds on another.
    test::WriteFile(path, text + c.tail);
    BuildLog log;
    ASSERT_TRUE(log.Read(PlaceIn(dir), &error));
    EXPECT_TRUE(log.existed());
    EXPECT_EQ(log.entries().size(), c.entries);
    const LogEntry* a = log.Find("Debug/a.o");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->command, "gcc -c a.c -O2");
    EXPECT_EQ(a->identity, (OutputIdentity{13, 346}));
    EXPECT_EQ(log.Find("Debug/b.o"), nullptr);
    ASSERT_NE(log.Find("Debug/app"), nullptr);
    EXPECT_EQ(log.Find("Debug/app")->inputs,
              (std::vector<std::string>{"/usr/lib/libm.so", "lib\tdir/x.a"}));
  }
  // A line torn by a kill does not swallow the next one written, and what
  // stands before it is measured by its bytes, NUL bytes and all.
  test::WriteFile(path, text + nuls + "\nDebug/g.o\t1\t2\tgcc\nDebug/c.o\t5\t6\tgcc -c c");
  {
    BuildLog log;
    ASSERT_EQ(log.Open(PlaceIn(dir), nullptr, NeverInterrupted, &error), BuildLog::Opened::kOpened);
    // The file ends in the middle of c.o's line. Appended directly, this record would run on from
    // "gcc -c c", losing f.o and giving c.o a command it never had; the checks below want f.o
    // present and c.o absent.
    log.Record("Debug/f.o", "gcc -c f.c", {7, 8});
  }
  BuildLog again;
  ASSERT_TRUE(again.Read(PlaceIn(dir), &error));
  EXPECT_NE(again.Find("Debug/f.o"), nullptr);
  EXPECT_NE(again.Find("Debug/g.o"), nullptr);
  EXPECT_EQ(again.Find("Debug/c.o"), nullptr);

  // Written for another directory (a copy of the tree), it vouches for
  // nothing, and is begun afresh by the next build there.
  BuildLog copy;
  // A log of another directory is no error: Read succeeds but acts as if there were no log, so
  // everything counts as not yet built.
  ASSERT_TRUE(copy.Read(PlaceIn(dir, "/copy/"), &error));
  EXPECT_FALSE(copy.existed());
  EXPECT_TRUE(copy.entries().empty());
  BuildLog building;
  ASSERT_EQ(building.Open(PlaceIn(dir, "/copy/"), nullptr, NeverInterrupted, &error),
            BuildLog::Opened::kOpened)
      << error;
  EXPECT_TRUE(building.entries().empty());
}

TEST(BuildLog, NeverWritesOverWhatIsNotItsOwn) {
  test::TempDir dir;
  const std::string victim = dir / "victim.txt";
  test::WriteFile(victim, "the user's\n");
  struct Case {
    const char* name;
    std::string log, lock;  // made links to the victim
    const char* said;
  } cases[] = {
      {"the log a link", ".orlixmake_log", "",
       ".orlixmake_log is a symbolic link, not orlixmake's build log"},
      {"the lock a link", "", ".orlixmake_lock",
       ".orlixmake_lock is a symbolic link, not orlixmake's lock"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir config;
    std::error_code failure;
    // Each case names one link and leaves the other empty, so only one of these calls runs and
    // failure holds its result.
    if (!c.log.empty()) std::filesystem::create_symlink(victim, config / c.log, failure);
    if (!c.lock.empty()) std::filesystem::create_symlink(victim, config / c.lock, failure);
    if (failure && test::UnderWine()) continue;  // Wine makes no symbolic links
    ASSERT_FALSE(failure) << failure.message();
    BuildLog log;
    std::string error;
    EXPECT_EQ(log.Open(PlaceIn(config), nullptr, NeverInterrupted, &error),
              BuildLog::Opened::kFailed);
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
  }
  test::TempDir config;
  test::WriteFile(config / ".orlixmake_log", "my own log\n");
  BuildLog log;
  std::string error;
  EXPECT_FALSE(log.Read(PlaceIn(config), &error));
  EXPECT_NE(error.find("is a file that orlixmake did not write"), std::string::npos) << error;
  // Clear must refuse too after Read has rejected the file; otherwise a clean-up would delete or
  // empty something that belongs to the user.
  EXPECT_FALSE(log.Clear());
  EXPECT_EQ(test::ReadFile(config / ".orlixmake_log"), "my own log\n");
  EXPECT_EQ(test::ReadFile(victim), "the user's\n");
}

TEST(Explain, MarksTheWordsThatChanged) {
  // The words are aligned on what both commands share, so the two sides may mark different numbers
  // of words: one replaced here, two in its place. In the last case x and y are marked apart
  // because b between them is common.
  EXPECT_EQ(CommandChange("gcc -c a.c -O0", "gcc -c a.c -O1 -DNEWFLAG"),
            "  was: gcc -c a.c [-O0]\n  now: gcc -c a.c [-O1] [-DNEWFLAG]");
  EXPECT_EQ(CommandChange("a b c", "a b c"), "  was: a b c\n  now: a b c");
  EXPECT_EQ(CommandChange("a x b y c", "a b c"), "  was: a [x] b [y] c\n  now: a b c");
}

// CParam "gcc $(CFLAGS) $(DEFS) $(EXTRA) -c a.c", EXTRA empty: the
// variables explain names for a command that changed.
TEST(Explain, NamesTheVariablesWhoseValuesStandWhereTheCommandChanged) {
  struct Case {
    const char* name;
    std::string cflags, defs;
    std::string before, after;
    std::vector<std::string> named;
  } cases[] = {
      {"a value that a word of the old command begins with",
       "-O",
       "-DA",
       "gcc -O2 -DA -c a.c",
       "gcc -O -DA -c a.c",
       {"CFLAGS"}},
      {"a value that lost a word",
       "-O2",
       "-DA",
       "gcc -O2 -g -DA -c a.c",
       "gcc -O2 -DA -c a.c",
       {"CFLAGS"}},
      {"a value that lost its last word",
       "-O2 -Wall",
       "-DA",
       "gcc -O2 -Wall -Werror -DA -c a.c",
       "gcc -O2 -Wall -DA -c a.c",
       {"CFLAGS"}},
      {"a value within a word",
       "2",
       "-DA",
       "gcc -O23 -DA -c a.c",
       "gcc -O2 -DA -c a.c",
       {"CFLAGS"}},
      {"a new value", "-O2", "-DB", "gcc -O2 -DA -c a.c", "gcc -O2 -DB -c a.c", {"DEFS"}},
      {"two new values",
       "-O1",
       "-DB",
       "gcc -O2 -DA -c a.c",
       "gcc -O1 -DB -c a.c",
       {"CFLAGS", "DEFS"}},
      {"a change of the text beside the values",
       "-O2",
       "-DA",
       "gcc -O2 -DA -c a.c",
       "gcc -O2 -DA -c b.c",
       {}},
      {"a value the command does not hold as it is, and held before",
       "-O2 -g",
       "-DA",
       "gcc -O2 -g -DA -c a.c",
       "gcc '-O2' '-g' -DA -c b.c",
       {}},
      {"and not held before",
       "-O2 -g",
       "-DA",
       "gcc -O2 -DA -c a.c",
       "gcc '-O2' '-g' -DA -c a.c",
       {"CFLAGS"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectSettings settings;
    // The settings list which variables CParam uses, and a file of type 1 is compiled with CParam.
    // The names are expected in this order, and EXTRA, being empty, is never named.
    settings.uses["Debug"].parameters["CParam"] = {"CFLAGS", "DEFS", "EXTRA"};
    settings.values["Debug"] = {{"CFLAGS", c.cflags}, {"DEFS", c.defs}, {"EXTRA", ""}};
    SourceFile file{};
    file.type = 1;
    file.source = "a.c";
    std::vector<std::string> expected;
    for (const std::string& name : c.named) {
      expected.push_back("$(" + name + ") is now \"" + (name == "CFLAGS" ? c.cflags : c.defs) +
                         "\", which the command it was built with does not hold");
    }
    // What counts is the place of the change, not whether the old command holds the value
    // somewhere: "2" does occur in "-O23", yet CFLAGS is named. Where the new command holds the
    // value only in quoted pieces, the old command decides: with "-O2 -g" in it nothing is named,
    // without it CFLAGS is.
    EXPECT_EQ(VariablesChanged(settings, "Debug", file, c.before, c.after), expected);
  }
}

// A link of many objects: one object more is marked as in a short command,
// and a change all through it is marked whole, without a table of every pair
// of words (for 100,000 objects, far more than memory holds).
TEST(Explain, MarksLongCommandsInBoundedMemory) {
  std::string head, tail, renamed, renamedMarked;
  for (int i = 0; i < 100000; ++i) {
    (i < 50000 ? head : tail) += " Debug/" + std::to_string(i) + ".o";
    renamed += " Release/" + std::to_string(i) + ".o";
    renamedMarked += " [Release/" + std::to_string(i) + ".o]";
  }
  const std::string before = "g++ -o app" + head + tail;
  // The new object stands between two runs of 50,000 equal words, so the words shared at both ends
  // must be matched for it to be the only one marked.
  EXPECT_EQ(CommandChange(before, "g++ -o app" + head + " Debug/new.o" + tail),
            "  was: " + before + "\n  now: g++ -o app" + head + " [Debug/new.o]" + tail);
  // No object name is shared here, and a table of pairs would need 100,000 times 100,000 cells, or
  // ten thousand million. Only the "now" line is compared; "g++ -o app" is common and stays
  // unmarked.
  const std::string change = CommandChange(before, "g++ -o app" + renamed);
  EXPECT_EQ(change.substr(change.find("\n  now: ")), "\n  now: g++ -o app" + renamedMarked);
}

}  // namespace
}  // namespace orlix
