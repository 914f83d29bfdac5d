// Project files that say each thing once: variables and this run's values,
// a File's parameters added to its configuration's, source patterns, steps
// and the build directory, as the project is laid out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/directories.h"
#include "host/placeholders.h"
#include "host/project_file.h"
#include "host/project_xml.h"
#include "host/removal.h"
#include "host/source_glob.h"
#include "host/status.h"
#include "host/steps.h"
#include "host/variables.h"
#include "platform/os.h"
#include "tests/support/host_run.h"
#include "tests/support/test_support.h"

namespace orlix {
namespace {

// Knows two names and reports the others as unset by returning false, so the tests don't depend on
// the environment they run in. HALF holds a lone single quote on purpose: it serves the case of an
// environment value that leaves a quote open.
Variables::Environment FakeEnvironment() {
  return [](const std::string& name, std::string* value) {
    if (name != "HOME" && name != "HALF") return false;
    *value = name == "HOME" ? "/home/me" : "it's";
    return true;
  };
}

// Folds success and failure into one string, so that a table row can expect either. A failed
// Expand comes back as its message behind "error: ", and whatever it left in expanded is dropped.
std::string Expanded(const Variables& variables, const std::string& text) {
  std::string expanded, error;
  if (!variables.Expand(text, &expanded, &error)) return "error: " + error;
  return expanded;
}

TEST(Variables, FillInWhatTheProjectAndTheRunGive) {
  Variables v(FakeEnvironment());
  // WARN is defined after the text that uses it, and the first case still gets -O2 -Wall. A
  // definition's own variables are thus looked up when a text is expanded, not when Define is
  // called.
  v.Define("CFLAGS", "-O2 $(WARN)");
  v.Define("WARN", "-Wall");
  v.Define("OPT", "-O2");
  v.Define("DEFS", "-DNAME='\"x\"'");
  // Values given with Override are split into words, and each word is quoted for the shell where
  // it needs it, while Define's text goes in as written. ODD, a b;c, comes out as a 'b;c' in bare
  // text but stays one piece inside double quotes.
  v.Override("MODE", "-O0 -g");
  v.Override("OPT", "-O0");  // wins over the definition before it
  v.Define("OPT", "-O3");    // and after it
  v.Override("ODD", "a b;c");
  // Quotes inside an override group words as a shell would: this value is the two words -DX=a b
  // and c d, which come out as '-DX=a b' 'c d'.
  v.Override("QUOTED", "-DX='a b' \"c d\"");
  // Ends inside a quote, so it can't be split into words. The mistake is reported by the Expand
  // that uses the value, and the message repeats the value as given.
  v.Override("OPEN", "-DX='a b");
  v.Override("OPEN2", "-DX=\"a b");
  struct Case {
    const char* name;
    const char* text;
    const char* expanded;
  } cases[] = {
      {"nested", "-c $(Source) $(CFLAGS)", "-c $(Source) -O2 -Wall"},
      {"project text as written", "$(DEFS)", "-DNAME='\"x\"'"},
      {"this run's words, each a word", "$(MODE) $(OPT)", "-O0 -g -O0"},
      {"a word that needs quotes", "$(ODD)", "a 'b;c'"},
      {"inside double quotes", "\"$(ODD)\"", "\"a b;c\""},
      {"quotes that close: a word each", "$(QUOTED)", "'-DX=a b' 'c d'"},
      {"a single quote left open", "$(OPEN)",
       "error: $(OPEN) holds a quote that it does not close (-DX='a b)"},
      {"a double quote left open", "\"$(OPEN2)\"",
       "error: $(OPEN2) holds a quote that it does not close (-DX=\"a b)"},
      {"the environment", "-I$(env:HOME)/inc", "-I/home/me/inc"},
      {"the environment's quote left open", "$(env:HALF)",
       "error: $(env:HALF) holds a quote that it does not close (it's)"},
      {"an unset one is empty", "[$(env:NOPE)]", "[]"},
      {"placeholders stay", "$(Object) $(Objects) $(Config) $(ProjectDir) $(CParam)",
       "$(Object) $(Objects) $(Config) $(ProjectDir) $(CParam)"},
      {"the shell's own", "$(echo x) $$(x", "$(echo x) $$(x"},
      {"unknown", "$(CFLAG)", "error: unknown variable $(CFLAG); did you mean $(CFLAGS)?"},
  };
  // All rows share the one Variables, so what it gathers across calls can be checked after the
  // loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Expanded(v, c.text), c.expanded);
  }
  // The list of unset names builds up over all the Expand calls above. HOME and HALF were asked
  // for too but have values, so NOPE is left alone in it.
  EXPECT_EQ(v.unsetEnvironment(), std::vector<std::string>{"NOPE"});
  std::set<std::string> used;
  std::string expanded, error;
  ASSERT_TRUE(v.Expand("$(CFLAGS) $(MODE)", &expanded, &error, &used));
  // WARN is in the set although the text doesn't name it: it was reached through the value of
  // CFLAGS. Whoever relies on this set learns of indirect uses as well.
  EXPECT_EQ(used, (std::set<std::string>{"CFLAGS", "MODE", "WARN"}));
}

TEST(Variables, RefuseCyclesAndRunawayTexts) {
  Variables v(FakeEnvironment());
  v.Define("A", "x $(B)");
  v.Define("B", "$(C)");
  // Closes the ring. The message lists the whole path from the variable where the expansion began
  // back to the same name, and the shortest ring, SELF, gives a path of two.
  v.Define("C", "$(A)");
  v.Define("SELF", "$(SELF)");
  EXPECT_EQ(Expanded(v, "$(A)"), "error: the variable A refers to itself: A -> B -> C -> A");
  EXPECT_EQ(Expanded(v, "$(SELF)"), "error: the variable SELF refers to itself: SELF -> SELF");
  // Each level twice the one below: 2^30 copies, unless it is stopped.
  Variables laughs(FakeEnvironment());
  // Two bytes at the bottom double at each level, so L23 would be 16 MiB, L24 already 32 MiB and
  // L30 2 GiB. No name repeats along a path here, so a check for cycles can't stop it; a bound on
  // the size has to.
  laughs.Define("L0", "ha");
  for (int i = 1; i <= 30; ++i)
    laughs.Define("L" + std::to_string(i),
                  "$(L" + std::to_string(i - 1) + ")$(L" + std::to_string(i - 1) + ")");
  EXPECT_NE(Expanded(laughs, "$(L30)").find("more than 16 MiB"), std::string::npos);
  // The counterpart: a single value of 1 MiB lies under the bound and must arrive whole. The
  // letter x needs no quoting, so the size stays exactly the same.
  Variables big(FakeEnvironment());
  big.Override("BIG", std::string(1 << 20, 'x'));
  EXPECT_EQ(Expanded(big, "$(BIG)").size(), size_t{1} << 20);
}

// Takes each value through both expansions and then through a real shell, in each of three quoting
// contexts. The file PWNED serves as the marker: if it exists afterwards, part of a value was run
// as a command instead of being printed.
TEST(Variables, NoValueOfTheRunRunsAnythingWhereverItStands) {
  // Each value would mean something to a later stage if it went in unquoted: command substitution,
  // a separator, a closing quote, a line end or a shell variable. $(Source) is aimed at the
  // placeholder stage instead, which runs after the variables are filled in.
  const char* const values[] = {
      "$(touch PWNED)",       "$(Source)",  "`touch PWNED`", "a;touch PWNED",
      "x\"; touch PWNED; \"", "'it'\\''s'", "new\nline",     "$HOME",
  };
  // Bare, in double quotes and in single quotes. What has to be escaped differs between the three,
  // so a value that comes through one of them proves nothing about the others.
  const char* const contexts[] = {"printf '[%s]' $(V)", "printf '[%s]' \"$(V)\"",
                                  "printf '[%s]' '$(V)'"};
  for (const char* value : values) {
    for (const char* context : contexts) {
      SCOPED_TRACE(std::string(value) + " in " + context);
      Variables v(FakeEnvironment());
      v.Override("V", value);
      std::string laid, command, error;
      // Laid into the document, then made a command as every File's is.
      if (!v.Expand(context, &laid, &error)) {
        // Refusing the combination is an accepted outcome, provided the message speaks of a single
        // quote. Any other error fails the test, and a refused text goes no further towards the
        // shell.
        EXPECT_NE(error.find("single quote"), std::string::npos) << error;
        continue;
      }
      // Gives a.c as the source, so that a $(Source) coming from the value would show up as a.c in
      // the printed text if this second expansion filled it in.
      Placeholders placeholders("Debug", "/p/", {});
      ASSERT_TRUE(placeholders.Expand(laid, "a.c", "a.o", &command, &error)) << error;
      // A new directory for each combination, so that a PWNED left by one can't be blamed on the
      // next.
      test::TempDir dir;
      const std::string printed = test::ThroughTheShell(command, dir);
      EXPECT_FALSE(test::Exists(dir / "PWNED"));
      EXPECT_EQ(printed.find("a.c"), std::string::npos) << printed;  // no $(Source) filled in
      EXPECT_EQ(printed.find("/home"), std::string::npos) << printed;
    }
  }
}

TEST(SourceGlob, MatchesComponentByComponent) {
  struct Case {
    const char* pattern;
    const char* path;
    bool matches;
  } cases[] = {
      {"src/*.c", "src/a.c", true},
      {"src/*.c", "src/sub/a.c", false},
      {"src/**/*.c", "src/a.c", true},
      {"src/**/*.c", "src/x/y/a.c", true},
      {"src/**", "src/x/y/a.c", true},
      {"src/win*.c", "src/winmain.c", true},
      {"src/win*.c", "src/main.c", false},
      {"src/?.c", "src/ab.c", false},
      {"src/*.c", "src/.hidden.c", false},
      {"src/**/*.c", "src/.git/a.c", false},
      {"*a*b*", "xaybz", true},
      {"*a*b", "xaybz", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PathMatches(c.pattern, c.path), c.matches) << c.pattern << " " << c.path;
  // Blanks and semicolons both separate patterns, and empty pieces between or around them are
  // dropped rather than kept as patterns that match nothing.
  EXPECT_EQ(SplitPatterns(" a.c; b/*.c;;c d.c "),
            (std::vector<std::string>{"a.c", "b/*.c", "c", "d.c"}));
}

// A small source tree with things that a pattern for C files should pass over: a hidden directory,
// a text file and a directory beside src. The files are empty, since just their names matter.
class GlobTree : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* dir : {"src", "src/b", "src/b/deep", "src/.git", "other"})
      test::MakeDirectory(dir_ / dir);
    for (const char* file : {"src/main.c", "src/a.c", "src/win32.c", "src/b/x.c", "src/b/deep/y.c",
                             "src/.git/z.c", "src/notes.txt", "other/o.c"})
      test::WriteFile(dir_ / file, "");
  }
  // Flattens each match to source|dir|stem so that whole results compare as lists of strings. A
  // failure becomes a list holding just the message, which keeps it apart from a search that
  // succeeds with no match.
  std::vector<std::string> Found(const std::string& pattern, const std::string& exclude = "") {
    std::vector<GlobMatch> found;
    std::string error;
    if (!FindSources(dir_.path(), pattern, SplitPatterns(exclude), &found, &error)) return {error};
    std::vector<std::string> sources;
    for (const GlobMatch& m : found) sources.push_back(m.source + "|" + m.dir + "|" + m.stem);
    return sources;
  }
  test::TempDir dir_;
};

TEST_F(GlobTree, FindsSortedSourcesInsideTheProjectOnly) {
  using V = std::vector<std::string>;
  // The part between the bars is the directory that the wildcards matched, not the one written in
  // the pattern. Here src/ is written out, so it is empty.
  EXPECT_EQ(Found("src/*.c", "src/win*.c"), (V{"src/a.c||a", "src/main.c||main"}));
  // With ** the directories below src do appear: src/b/deep/y.c gives b/deep/. The order is that
  // of the whole paths, so src/b/deep/y.c comes before src/b/x.c. The exclusion has a ** of its
  // own and drops src/win32.c.
  EXPECT_EQ(Found("src/**/*.c", "**/win*.c"),
            (V{"src/a.c||a", "src/b/deep/y.c|b/deep/|y", "src/b/x.c|b/|x", "src/main.c||main"}));
  // A leading ./ and a doubled slash are tidied away in the source found. The directory part is
  // empty because b is spelled out; in the next check a * matches b, and so b/ is reported.
  EXPECT_EQ(Found("./src//b/*.c"), (V{"src/b/x.c||x"}));
  EXPECT_EQ(Found("src/*/x.c"), (V{"src/b/x.c|b/|x"}));
  // Finding nothing is a success with an empty list here. Whether that deserves a warning is left
  // to the loading of the project, tested further down.
  EXPECT_EQ(Found("nothing/*.c"), V{});
  // The second pattern goes into src before it climbs two levels, so looking at the start of a
  // pattern for .. would not be enough to catch it.
  for (const char* escaping : {"../*.c", "src/../../*.c", "/etc/*.conf"})
    EXPECT_EQ(Found(escaping), V{std::string("the pattern ") + escaping +
                                 " reaches outside the project's directory"});
}

// A directory that can't be read has to end the search with an error. Taken for an empty one, it
// would make sources drop out of the build without a word.
TEST_F(GlobTree, SaysWhichDirectoryItCannotRead) {
  struct Case {
    const char* name;
    const char* pattern;
    const char* unlistable;
    const char* error;
  } cases[] = {
      {"a directory listed for a wildcard", "src/b/*.c", "src/b",
       "the pattern src/b/*.c cannot read the directory src/b: Permission denied"},
      {"a directory that ** walks into", "src/**/*.c", "src/b/deep",
       "the pattern src/**/*.c cannot read the directory src/b/deep: Permission denied"},
      {"a directory looked in for a name", "src/b/deep/y.c", "src/b",
       "the pattern src/b/deep/y.c cannot read the directory src/b: Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Must last for one turn of the loop and no longer: the first row blocks src/b, and the second
    // expects to get through src/b and fail at src/b/deep.
    test::UnlistableDirectory unlistable(dir_ / c.unlistable);
    // Permissions don't hold back some users, root for one. There the error can't be provoked, so
    // the test is skipped instead of failed.
    if (!unlistable.holds()) GTEST_SKIP() << "every directory can be listed here";
    EXPECT_EQ(Found(c.pattern), std::vector<std::string>{c.error});
  }
}

TEST_F(GlobTree, EndsInALinkLoopAndListsAHundredThousandFiles) {
  // A link's target is read from the directory that holds the link, so .. leads from src/b back to
  // src. A walk that followed it would find the same files again, one level deeper each time.
  ASSERT_EQ(symlink("..", (dir_ / "src/b/loop").c_str()), 0);
  ASSERT_EQ(symlink("../b", (dir_ / "src/b/deep/back").c_str()), 0);
  // The five are main.c, a.c, win32.c, b/x.c and b/deep/y.c. A larger number would mean that files
  // were found a second time through a link, or that the hidden directory was entered.
  EXPECT_EQ(Found("src/**/*.c").size(), 5u);
  test::MakeDirectory(dir_ / "many");
  for (int i = 0; i < 100000; ++i)
    test::WriteFile(dir_ / ("many/f" + std::to_string(i) + ".c"), "");
  std::vector<std::string> many = Found("many/*.c");
  ASSERT_EQ(many.size(), 100000u);
  EXPECT_EQ(many.front(), "many/f0.c||f0");
  // The dot after f1 is byte 0x2E and the 0 of f10 is 0x30, which is why f1.c sorts first.
  EXPECT_EQ(many[1], "many/f1.c||f1");  // byte order: f1 before f10
}

// Loads projects from XML text written to a temporary directory. The loaded project stays in the
// fixture, so a test can look at the parsed settings and at the laid-out document side by side.
class SettingsTest : public ::testing::Test {
 protected:
  // Each call overwrites p.oxp and starts from a new ProjectFile, so nothing carries over from an
  // earlier load. The old project is destroyed, so references taken from it are dead after the
  // next call; copy what has to be compared across loads.
  bool Load(const std::string& xml, std::string* error, const RunSettings& run = RunSettings()) {
    test::WriteFile(dir_ / "p.oxp", xml);
    project_.reset(new ProjectFile);
    return LoadProjectFile(dir_ / "p.oxp", project_.get(), error, run);
  }
  // The value of attribute of the first element named element (whose
  // attribute key has value when match is "key=value"), or of its child
  // element child when there is one, in the XML as laid out.
  std::string Laid(const char* element, const std::string& match, const char* child,
                   const char* attribute) {
    const size_t equals = match.find('=');
    XmlNode found;
    project_->xml->document.root().ForEachBelow([&](const XmlNode& node) {
      // Once a match is held, the remaining nodes are passed over, which is what makes it the
      // first one in document order.
      if (found || std::string(node.name()) != element) return;
      if (match.empty() ||
          match.substr(equals + 1) == node.attribute(match.substr(0, equals).c_str()).value())
        found = node;
    });
    const XmlAttribute a = (child ? found.child(child) : found).attribute(attribute);
    // An element that isn't there leaves found empty and ends here as well, so tests can expect
    // "(none)" to show that an element is gone from the document.
    return a ? a.value() : "(none)";
  }
  test::TempDir dir_;
  std::unique_ptr<ProjectFile> project_;
};

const char kTwoConfigurations[] = R"xml(<OrlixProject>
  <Toolchain Compiler="$(CC)"/>
  <Variable Name="CC" Value="cc"/>
  <Variable Name="WARN" Value="-Wall -Wextra"/>
  <Variable Name="CFLAGS" Value="$(WARN) -O2"/>
  <Step Command="./gen $(CFLAGS)" Inputs="gen config.in" Outputs="src/config.h"/>
  <Files>
    <File FileType="1" RelativePath="src/main.c" Output="main.o">
      <CParam Debug="$(CParam) -Wno-error" Release="-c $(Source) -o $(Object)"/>
    </File>
  </Files>
  <Configurations>
    <Configuration Name="Debug" CParam="-c $(Source) -o $(Object) $(CFLAGS)">
      <Variable Name="CFLAGS" Value="$(WARN) -O0 -g"/>
    </Configuration>
    <Configuration Name="Release" CParam="-c $(Source) -o $(Object) $(CFLAGS)"
                   LinkParam="$(Objects) -o $(Config)/app $(LIBS)"/>
  </Configurations>
</OrlixProject>)xml";

TEST_F(SettingsTest, FillsEachConfigurationsVariablesIntoItsTexts) {
  std::string error;
  RunSettings run;
  // LIBS has no definition in the project, and an unknown variable is an error, so this run must
  // supply it. CC does have one, and the run's clang has to win over the project's cc.
  run.overrides = {{"LIBS", "-lm -lz"}, {"CC", "clang"}};
  ASSERT_TRUE(Load(kTwoConfigurations, &error, run)) << error;
  EXPECT_EQ(project_->toolchain.compiler, "clang");
  EXPECT_EQ(Laid("Configuration", "Name=Debug", nullptr, "CParam"),
            "-c $(Source) -o $(Object) -Wall -Wextra -O0 -g");
  EXPECT_EQ(Laid("Configuration", "Name=Release", nullptr, "CParam"),
            "-c $(Source) -o $(Object) -Wall -Wextra -O2");
  EXPECT_EQ(Laid("Configuration", "Name=Release", nullptr, "LinkParam"),
            "$(Objects) -o $(Config)/app -lm -lz");
  // A File's own text adds to its configuration's with $(CParam), or replaces it.
  EXPECT_EQ(Laid("File", "", "CParam", "Debug"),
            "-c $(Source) -o $(Object) -Wall -Wextra -O0 -g -Wno-error");
  EXPECT_EQ(Laid("File", "", "CParam", "Release"), "-c $(Source) -o $(Object)");
  // The laid-out document no longer holds the Variable and Step elements. Their contents live on
  // in the settings, which the checks below read.
  EXPECT_EQ(Laid("Variable", "", nullptr, "Name"), "(none)");
  EXPECT_EQ(Laid("Step", "", nullptr, "Command"), "(none)");
  // The project's step, in each configuration with its own values.
  ASSERT_EQ(project_->settings.steps["Debug"].size(), 1u);
  // Refers into the current project, so it must not be used after the second Load further down.
  const StepSpec& step = project_->settings.steps["Debug"][0];
  EXPECT_EQ(step.command, "./gen -Wall -Wextra -O0 -g");
  EXPECT_EQ(step.inputs, (std::vector<std::string>{"gen", "config.in"}));
  EXPECT_EQ(step.outputs, std::vector<std::string>{"src/config.h"});
  EXPECT_EQ(step.where, (dir_ / "p.oxp") + ":6:4");
  EXPECT_EQ(project_->settings.steps["Release"][0].command, "./gen -Wall -Wextra -O2");
  // The values are kept for each configuration in expanded form, with WARN already filled in.
  EXPECT_EQ(project_->settings.values["Debug"]["CFLAGS"], "-Wall -Wextra -O0 -g");
  // With no build directory named by the project or the run, it is the project's own directory,
  // and the build doesn't count as out of tree.
  EXPECT_EQ(project_->settings.buildDir, project_->directory);
  EXPECT_FALSE(OutOfTree(*project_));

  // Another value for this run is another digest, so the checks run again.
  const std::string digest = project_->settings.digest;
  // Changes LIBS and also drops the override of CC, so the compiler falls back to cc. The digest
  // was copied before this, since loading replaces the project it came from.
  run.overrides = {{"LIBS", "-lm"}};
  ASSERT_TRUE(Load(kTwoConfigurations, &error, run)) << error;
  EXPECT_NE(project_->settings.digest, digest);
}

TEST_F(SettingsTest, ExpandsPatternsIntoFiles) {
  // Lays out one file for each rule: win.c is excluded, own.c is also named by a File of its own,
  // and net/tcp.c needs a $(Dir) in its object's name.
  for (const char* dir : {"src", "src/net"}) test::MakeDirectory(dir_ / dir);
  for (const char* f : {"src/b.c", "src/a.c", "src/win.c", "src/net/tcp.c", "src/own.c"})
    test::WriteFile(dir_ / f, "");
  std::string error;
  ASSERT_TRUE(Load(R"xml(<OrlixProject><Files>
    <File FileType="1" RelativePath="src/own.c" Output="own.o"><CParam Debug="-c own"/></File>
    <Folder>
      <Glob FileType="1" Pattern="src/**/*.c" Exclude="src/win*.c" Output="$(Dir)$(Stem).o">
        <CParam Debug="$(CParam) -DGLOB"/>
      </Glob>
    </Folder>
    <Glob FileType="2" Pattern="asm/*.s"/>
  </Files><Configurations><Configuration Name="Debug" CParam="-c"/></Configurations>
</OrlixProject>)xml",
                   &error))
      << error;
  std::vector<std::string> files;
  for (const SourceFile& f : project_->files) files.push_back(f.source + " -> " + f.output);
  // own.c appears once, with its File's output, although the pattern matches it too: a source
  // listed by name is not added again. For src/net/tcp.c, $(Dir) is net/ and $(Stem) is tcp, which
  // gives net/tcp.o.
  EXPECT_EQ(files, (std::vector<std::string>{"src/own.c -> own.o", "src/a.c -> a.o",
                                             "src/b.c -> b.o", "src/net/tcp.c -> net/tcp.o"}));
  EXPECT_EQ(Laid("File", "RelativePath=src/a.c", "CParam", "Debug"), "-c -DGLOB");
  EXPECT_EQ(Laid("File", "RelativePath=src/own.c", "CParam", "Debug"), "-c own");
  ASSERT_EQ(project_->warnings.size(), 1u);
  EXPECT_EQ(project_->warnings[0].where, (dir_ / "p.oxp") + ":8:24");
  EXPECT_EQ(project_->warnings[0].message, "the pattern asm/*.s matches no file");

  // Two sources, one object; a source that two patterns find is the first's.
  test::WriteFile(dir_ / "src/net/a.c", "");
  EXPECT_FALSE(Load(R"xml(<OrlixProject><Files>
<Glob FileType="1" Pattern="src/**/*.c" Output="$(Stem).o"/>
<Glob FileType="1" Pattern="src/*.c" Output="one.o"/></Files></OrlixProject>)xml",
                    &error));
  EXPECT_EQ(error, (dir_ / "p.oxp") + ":2:41: error: the sources src/a.c and src/net/a.c " +
                       "would both make the object a.o");
}

// Checks the position along with the text of each message, since a person or an editor goes to
// that place. A fault in an attribute points at the attribute; something missing points at the
// element.
TEST_F(SettingsTest, SaysWhereEachMistakeStands) {
  struct Case {
    const char* name;
    // Put directly after <OrlixProject>, which is 14 characters long, so the body starts in column
    // 15 and its first element's name in 16. An attribute after <Variable therefore stands at
    // 1:25.
    std::string body;       // the root's children
    std::string message;    // after "p.oxp:"
    // Goes inside the root's tag, where a leading blank puts the attribute in column 15. Rows that
    // leave it empty get a plain root.
    std::string root = "";  // the root's attributes
  } cases[] = {
      {"an unknown variable",
       "<Configurations><Configuration Name=\"D\" CParam=\"$(CFLAG)\"/></Configurations>",
       "1:55: error: CParam: unknown variable $(CFLAG)"},
      {"a misspelt placeholder",
       "<Configurations><Configuration Name=\"D\" CParam=\"-c $(Sorce)\"/></Configurations>",
       "1:55: error: CParam: unknown variable $(Sorce); did you mean $(Source)?"},
      {"a cycle",
       "<Variable Name=\"A\" Value=\"$(B)\"/><Variable Name=\"B\" Value=\"$(A)\"/>"
       "<Configurations><Configuration Name=\"D\" CParam=\"$(A)\"/></Configurations>",
       "1:121: error: CParam: the variable A refers to itself: A -> B -> A"},
      {"a reserved name", "<Variable Name=\"Source\" Value=\"x\"/>",
       "1:25: error: $(Source) is filled in by orlixmake; a variable cannot take its name"},
      {"a misspelt attribute", "<Files><Glob FileType=\"1\" Patern=\"*.c\"/></Files>",
       "1:41: error: unknown attribute Patern of <Glob>; did you mean Pattern?"},
      {"no name", "<Variable Value=\"x\"/>",
       "1:16: error: a <Variable> needs a Name of letters, digits and _, not \"\""},
      {"a step without outputs", "<Step Command=\"true\"/>",
       "1:16: error: a <Step> without Outputs"},
      {"a step writing outside",
       "<Step Command=\"true\" Outputs=\"../x.h\"/>"
       "<Configurations><Configuration Name=\"D\"/></Configurations>",
       "1:16: error: the step's output ../x.h lies outside the project and its build directory"},
      {"a step writing the project file",
       "<Step Command=\"true\" Outputs=\"sub/../p.oxp\"/>"
       "<Configurations><Configuration Name=\"D\"/></Configurations>",
       "1:16: error: the step's output sub/../p.oxp is a project file: a build would overwrite it"},
      {"a step writing a workspace file",
       "<Step Command=\"true\" Outputs=\"all.oxw\"/>"
       "<Configurations><Configuration Name=\"D\"/></Configurations>",
       "1:16: error: the step's output all.oxw is a workspace file: a build would overwrite it"},
      {"a step writing orlixmake's log",
       "<Step Command=\"true\" Outputs=\"a.h D/.orlixmake_log\"/>"
       "<Configurations><Configuration Name=\"D\"/></Configurations>",
       "1:16: error: the step's output D/.orlixmake_log is one of orlixmake's own files"},
      {"a step writing into the kept layouts",
       "<Step Command=\"true\" Outputs=\".orlixmake_layout/a.h\"/>"
       "<Configurations><Configuration Name=\"D\"/></Configurations>",
       "1:16: error: the step's output .orlixmake_layout/a.h is one of orlixmake's own files"},
      {"a pattern outside", "<Files><Glob FileType=\"1\" Pattern=\"../*.c\"/></Files>",
       "1:41: error: the pattern ../*.c reaches outside the project's directory"},
      {"a glob's unknown name",
       "<Files><Glob FileType=\"1\" Pattern=\"*.oxp\" Output=\"$(Name).o\"/></Files>",
       "1:57: error: a <Glob>'s Output takes $(Stem) and $(Dir), not $(Name)"},
      {"a build directory that climbs out", "",
       "1:15: error: the build directory sub/../../out lies outside the project's directory (-B "
       "builds anywhere)",
       " BuildDir=\"sub/../../out\""},
      {"a build directory elsewhere", "",
       "1:15: error: the build directory /tmp/out lies outside the project's directory (-B "
       "builds anywhere)",
       " BuildDir=\"/tmp/out\""},
      {"a build directory inside a configuration's",
       "<Configurations><Configuration Name=\"Debug\"/></Configurations>",
       "1:46: error: the build directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunSettings run;
    // Chosen by the message's text, so it applies to the last row and also to the step that writes
    // outside, whose message mentions the build directory too. That row's configuration is called
    // D, so Debug/b doesn't lie inside it; the last row's is Debug, and there it does.
    if (c.root.empty() && c.message.find("build directory") != std::string::npos)
      run.buildDir = dir_ / "Debug/b";
    std::string error;
    EXPECT_FALSE(Load("<OrlixProject" + c.root + ">" + c.body + "</OrlixProject>", &error, run));
    const std::string expected = (dir_ / "p.oxp") + ":" + c.message;
    // Compares the beginning alone, because some rows stop short of the full message, as the last
    // one does before the path. The whole error is printed when they differ.
    EXPECT_EQ(error.substr(0, expected.size()), expected) << error;
  }
}

TEST_F(SettingsTest, OutOfTreeTheLibraryFindsTheSourcesFromTheBuildDirectory) {
  std::string error;
  RunSettings run;
  // The run's directory wins over the project's BuildDir, which is why that one can be called
  // ignored. It is given without a final slash and comes back with one, so file names can be
  // appended to it.
  run.buildDir = "/tmp/elsewhere";
  ASSERT_TRUE(
      Load("<OrlixProject BuildDir=\"ignored\"><Files>"
           "<File FileType=\"1\" RelativePath=\"src\\a.c\" Output=\"a.o\"/>"
           "</Files></OrlixProject>",
           &error, run))
      << error;
  EXPECT_EQ(project_->settings.buildDir, "/tmp/elsewhere/");
  EXPECT_TRUE(OutOfTree(*project_));
  ASSERT_EQ(project_->files.size(), 1u);
  EXPECT_EQ(project_->files[0].source, "src/a.c");  // what $(Source) gives the tool
  const ProjectNode* file = project_->files[0].node;
  std::string relativePath;
  // The attributes form a ring whose head lies in the node itself. The walk starts behind the head
  // and ends on coming back to it, not at a null pointer.
  for (const AttributeRecord* a = file->attributes.next; a != &file->attributes; a = a->next) {
    if (std::string(a->name.text) == "RelativePath") relativePath = a->value.text;
  }
  // The same source is held in two forms: relative for the command, as checked above, and absolute
  // in the node, so that it can be found from a directory elsewhere. The backslash of the XML has
  // become a slash in both.
  EXPECT_EQ(relativePath, project_->directory + "src/a.c");

  // A relative BuildDir is taken from the project's directory, not from the one the process
  // happens to be in.
  ASSERT_TRUE(Load("<OrlixProject BuildDir=\"out\"/>", &error)) << error;
  EXPECT_EQ(project_->settings.buildDir, project_->directory + "out/");
}

}  // namespace
}  // namespace orlix

namespace orlix {
namespace {

// Puts the position first, as the tests read best that way, while StepSpec is filled in the order
// command, inputs, outputs, where. The default command does nothing and suits tests that just work
// out an order.
StepSpec StepOf(const std::string& where, std::vector<std::string> inputs,
                std::vector<std::string> outputs, const std::string& command = "true") {
  return {command, std::move(inputs), std::move(outputs), where};
}

TEST(Steps, WaitForTheStepsThatWriteTheirInputs) {
  std::vector<std::vector<size_t>> waits;
  std::string error;
  ASSERT_TRUE(OrderSteps({StepOf("p:3", {"b.h"}, {"c.h"}), StepOf("p:1", {"in"}, {"a.h"}),
                          StepOf("p:2", {"a.h", "./in"}, {"b.h", "b.c"})},
                         &waits, &error))
      << error;
  // Entry i lists the indexes of the steps that step i waits for, counted in the order given. Step
  // 0 reads b.h, written by step 2, which reads a.h, written by step 1. The input in is no step's
  // output, so step 1 waits for nothing.
  EXPECT_EQ(waits, (std::vector<std::vector<size_t>>{{2}, {}, {1}}));

  EXPECT_FALSE(
      OrderSteps({StepOf("p:1", {}, {"a.h"}), StepOf("p:2", {}, {"x", "./a.h"})}, &waits, &error));
  // The names ./a.h and a.h count as one file, yet the message shows the output as its step wrote
  // it.
  EXPECT_EQ(error, "p:2: error: the step's output ./a.h is also an output of the step at p:1");
  EXPECT_FALSE(OrderSteps(
      {StepOf("p:1", {"c"}, {"a"}), StepOf("p:2", {"a"}, {"b"}), StepOf("p:3", {"b"}, {"c"})},
      &waits, &error));
  // Cuts off the position before comparing: each of the three steps is part of the ring, and the
  // test doesn't settle which one gets named.
  EXPECT_EQ(error.substr(error.find("error")), "error: steps wait for each other's outputs");
}

// Opens the log of the configuration Debug in dir, for dir.
BuildLog::Opened OpenLogIn(const test::TempDir& dir, BuildLog* log, std::string* error) {
  // The log and its lock both go into Debug, which the callers create before they come here.
  const LogPlace place{dir / "Debug/.orlixmake_log", dir / "Debug/.orlixmake_lock", dir.path(),
                       64 << 20};
  return log->Open(
      place, nullptr, [] { return false; }, error);
}

// What a project of steps writing outputs in dir may remove: those.
Remover RemovalsOf(const test::TempDir& dir, const std::vector<std::string>& outputs) {
  std::string root;
  ResolveDirectory(dir.path(), &root);
  // Shared, because the function returned holds on to it: the list of outputs must live as long as
  // the step runner that removes files through it.
  auto removals = std::make_shared<Removals>(std::vector<std::string>{root}, dir.path());
  for (const std::string& output : outputs) removals->AddOutput(output);
  return [removals](const std::string& path, std::string* kept) {
    return removals->Remove(path, kept);
  };
}

// Walks one step through its reasons to run, in an order that matters: each stage builds on the
// files and the log as the stage before left them, and an empty reason means up to date.
TEST(Steps, RunWhenAnOutputTheirCommandOrAnInputChanged) {
  test::TempDir dir;
  test::MakeDirectory(dir / "Debug");
  test::WriteFile(dir / "in.txt", "one");
  BuildLog log;
  std::string error;
  ASSERT_EQ(OpenLogIn(dir, &log, &error), BuildLog::Opened::kOpened) << error;
  std::FILE* quiet = std::fopen("/dev/null", "w");
  Status status(quiet, false, false);
  // Makes runners that differ in their command but share the log, so a changed command can be held
  // against what an earlier runner recorded.
  auto runner = [&](const std::string& command) {
    return StepRunner({StepOf("p:1", {"in.txt"}, {"gen/out.h"}, command)}, dir.path(), log, status,
                      RemovalsOf(dir, {"gen/out.h"}));
  };
  StepRunner steps = runner("cp in.txt gen/out.h");
  ASSERT_TRUE(steps.Order(&error)) << error;
  EXPECT_EQ(steps.WhyRun(0), "its output gen/out.h is missing");
  test::MakeDirectory(dir / "gen");
  test::WriteFile(dir / "gen/out.h", "made by hand");
  // A file that exists isn't enough: without a record in the log, nothing shows that this step
  // made it from the present input.
  EXPECT_EQ(steps.WhyRun(0), "gen/out.h is not in the build log (never made by this step)");
  ASSERT_TRUE(steps.Run(2, false));
  EXPECT_EQ(steps.ran(), 1);
  EXPECT_EQ(test::ReadFile(dir / "gen/out.h"), "one");
  EXPECT_EQ(steps.WhyRun(0), "");
  EXPECT_EQ(runner("cp in.txt gen/out.h && true").WhyRun(0), "its command changed");
  test::WriteFile(dir / "in.txt", "two!");
  EXPECT_EQ(steps.WhyRun(0), "its input in.txt changed");
  // Brings the output and the log up to date again, so that the next reason found is the edited
  // output and not the input changed above.
  ASSERT_TRUE(steps.Run(1, false));
  test::WriteFile(dir / "gen/out.h", "edited");
  EXPECT_EQ(steps.WhyRun(0), "gen/out.h changed since the step made it");
  std::remove((dir / "in.txt").c_str());
  // The output is still the edited one, so two reasons apply at this point, and the missing input
  // is the one reported.
  EXPECT_EQ(steps.WhyRun(0), "its input in.txt does not exist");
  EXPECT_FALSE(steps.Run(1, false));
  EXPECT_EQ(test::ReadFile(dir / "gen/out.h"), "edited");  // what it never touched stays
  std::fclose(quiet);
}

// Gives each test an open log and a quiet status. The runners are locals of the test bodies, so
// they are gone before TearDown closes the stream that the status writes to.
class StepsRun : public ::testing::Test {
 protected:
  void SetUp() override {
    test::MakeDirectory(dir_ / "Debug");
    std::string error;
    ASSERT_EQ(OpenLogIn(dir_, &log_, &error), BuildLog::Opened::kOpened) << error;
  }
  void TearDown() override { std::fclose(quiet_); }
  test::TempDir dir_;
  BuildLog log_;
  std::FILE* quiet_ = std::fopen("/dev/null", "w");
  // Has to stay below quiet_: members are initialized in the order of their declaration, and this
  // one takes the stream.
  Status status_{quiet_, false, false};
};

TEST_F(StepsRun, AStepRunsAfterTheOneThatWritesItsInput) {
  // Listed first, and slow: a step that did not wait would find no a.h.
  StepRunner steps({StepOf("p:2", {"a.h"}, {"b.h"}, "cat a.h > b.h"),
                    StepOf("p:1", {}, {"a.h"}, "sleep 0.2; echo a > a.h"),
                    StepOf("p:3", {}, {"c.h"}, "echo c > c.h")},
                   dir_.path(), log_, status_, RemovalsOf(dir_, {"a.h", "b.h", "c.h"}));
  std::string error;
  ASSERT_TRUE(steps.Order(&error)) << error;
  ASSERT_TRUE(steps.Run(4, false));
  EXPECT_EQ(steps.ran(), 3);
  // Had the reader started early, cat would have failed and b.h would be empty, since the shell
  // creates the file before it runs cat.
  EXPECT_EQ(test::ReadFile(dir_ / "b.h"), "a\n");
}

TEST_F(StepsRun, EndingARunEndsItsStepsAndRemovesWhatTheyBegan) {
  // Writes its output first, to show that it has begun and to leave something behind to remove.
  // The exec puts sleep in the place of the shell, so no child is left over when the step's
  // process is ended.
  StepRunner steps({StepOf("p:1", {}, {"slow.h"}, "echo partial > slow.h; exec sleep 100")},
                   dir_.path(), log_, status_, RemovalsOf(dir_, {"slow.h"}));
  std::string error;
  ASSERT_TRUE(steps.Order(&error)) << error;
  // Ended again and again, as the host's signal watcher ends it: a step
  // whose file appears before its runner holds its process is ended by a
  // later call.
  std::atomic<bool> ran{false};
  // Runs beside the test because Run below blocks until its step has ended. It waits for the file
  // first, so that a step which has really begun is the one stopped.
  std::thread ender([&] {
    test::AwaitFile(dir_ / "slow.h");
    while (!ran) {
      steps.Terminate();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(steps.Run(1, false));
  // Must come before the join: the thread loops until it sees this, and joining first would wait
  // forever.
  ran = true;
  ender.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));  // a hang guard
  EXPECT_FALSE(test::Exists(dir_ / "slow.h"));
  // An ended step leaves no record either, so a later run can't take its output for a finished
  // one.
  EXPECT_EQ(log_.Find(dir_ / "slow.h"), nullptr);
}

}  // namespace
}  // namespace orlix

namespace orlix {
namespace {

TEST(Clean, LeavesTheDirectoriesOfAStepsOutputs) {
  test::TempDir dir;
  for (const char* d : {"Debug/sub", "conf"}) test::MakeDirectory(dir / d);
  // The first call below uses paths relative to the current directory, which belongs to the whole
  // process. It is remembered here and put back before the checks, which use full paths.
  const std::string here = os::CurrentDir();
  ASSERT_TRUE(os::SetCurrentDir(dir.path()));
  // An object's directory goes once empty; an empty one of the project's,
  // where a step wrote, stays.
  RemoveEmptyDirectories("Debug/sub/a.o", "Debug");
  // conf lies outside Debug, the directory given as the limit, so it stays although it is empty.
  // Debug itself stays as well: the limit is not removed, just what lies below it.
  RemoveEmptyDirectories(dir / "conf/config.h", "Debug");
  os::SetCurrentDir(here);
  EXPECT_FALSE(test::Exists(dir / "Debug/sub"));
  EXPECT_TRUE(test::Exists(dir / "Debug"));
  EXPECT_TRUE(test::Exists(dir / "conf"));
}

}  // namespace
}  // namespace orlix
