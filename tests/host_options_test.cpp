// The argument parser of orlixmake, row by row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/options.h"

namespace orlix {
namespace {

// Feeds argument lists straight to ParseArguments, without starting a process, and checks the
// returned Request, the Options it fills and the error text. The first test is a table whose rows
// each get fresh Options and a fresh error, so no row leans on another. The second reads one long
// command line and compares the fields, then tries shorter lines where what a word means depends
// on the mode.
TEST(Options, ReadsWhatEachArgumentAsks) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    Request request;
    // Compared whole, so rewording a message means changing its row; empty in the rows that don't
    // expect kBad.
    std::string error;
  } cases[] = {
      {"nothing: a build", {}, Request::kRun, ""},
      {"help wins over what follows", {"--help", "frobnicate"}, Request::kHelp, ""},
      {"version", {"-v", "--version"}, Request::kVersion, ""},
      {"jobs joined", {"-j8"}, Request::kRun, ""},
      {"no jobs", {"-j", "0"}, Request::kBad, "-j needs at least 1"},
      {"jobs not a number", {"-j", "x"}, Request::kBad, "-j needs a number"},
      {"a limit too large", {"-k", "99999999"}, Request::kBad, "-k needs a number"},
      {"jobs at the end", {"-j"}, Request::kBad, "-j needs a number"},
      {"a value missing", {"-C"}, Request::kBad, "-C needs a value"},
      {"-d of something else", {"-d", "stats"}, Request::kBad, "-d takes explain"},
      {"compile without a file",
       {"compile"},
       Request::kBad,
       "compile needs the File's RelativePath"},
      {"two modes", {"build", "check"}, Request::kBad, "unexpected argument 'check'"},
      {"an unknown option", {"--frob"}, Request::kBad, "unexpected argument '--frob'"},
      {"no variable's name", {"=x"}, Request::kBad, "unexpected argument '=x'"},
      {"no variable's name either", {"1X=x"}, Request::kBad, "unexpected argument '1X=x'"},
      {"a placeholder given a value",
       {"Source=evil.c"},
       Request::kBad,
       "$(Source) is filled in by orlixmake; Source=evil.c cannot give it a value"},
      {"the build directory given a value",
       {"BuildDir=/tmp"},
       Request::kBad,
       "$(BuildDir) is filled in by orlixmake; BuildDir=/tmp cannot give it a value"},
      {"a configuration's parameters given a value",
       {"CParam=-O0"},
       Request::kBad,
       "$(CParam) is filled in by orlixmake; CParam=-O0 cannot give it a value"},
      {"compdb without commands",
       {"check", "--compdb"},
       Request::kBad,
       "--compdb goes with commands"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options options;
    std::string error;
    // EXPECT, not ASSERT: a row that fails is reported under its name and the rows after it still
    // run.
    EXPECT_EQ(ParseArguments(c.arguments, &options, &error), c.request);
    EXPECT_EQ(error, c.error);
  }
}

TEST(Options, FillsEveryField) {
  Options o;
  std::string error;
  // The first "explain" is the mode, the second the value of -d. Values stand apart ("-j", "3") or
  // joined ("-k0"), and the Files stand on both sides of the options.
  ASSERT_EQ(ParseArguments({"explain", "a.c",           "-C",     "dir",  "-p",  "p.oxp",
                            "-c",      "Release",       "-j",     "3",    "-k0", "-d",
                            "explain", "--launcher",    "ccache", "b.c",  "-v",  "-B",
                            "out",     "CFLAGS=-O0 -g", "EMPTY=", "X=a=b"},
                           &o, &error),
            Request::kRun)
      << error;
  EXPECT_EQ(o.mode, Mode::kExplain);
  EXPECT_EQ(o.files, (std::vector<std::string>{"a.c", "b.c"}));
  EXPECT_EQ(o.directory, "dir");
  EXPECT_EQ(o.projectPath, "p.oxp");
  EXPECT_EQ(o.configuration, "Release");
  EXPECT_EQ(o.jobs, 3);
  // Zero is a valid limit for -k, while the table above has -j refuse it.
  EXPECT_EQ(o.failureLimit, 0);
  EXPECT_TRUE(o.explain && o.verbose && o.launcherGiven);
  EXPECT_EQ(o.launcher, "ccache");
  EXPECT_EQ(o.buildDir, "out");
  // The first '=' ends the name, so X=a=b gives X the value a=b; EMPTY= is kept with an empty
  // value, and the order is that of the arguments.
  EXPECT_EQ(o.variables, (std::vector<std::pair<std::string, std::string>>{
                             {"CFLAGS", "-O0 -g"}, {"EMPTY", ""}, {"X", "a=b"}}));

  // Words that name no mode name projects of a workspace, except where
  // the mode takes Files.
  Options projects;
  // app stands before the mode's word and lib after it; both are gathered, in order.
  ASSERT_EQ(ParseArguments({"app", "-j2", "rebuild", "lib", "X=1"}, &projects, &error),
            Request::kRun);
  EXPECT_EQ(projects.mode, Mode::kRebuild);
  EXPECT_EQ(projects.projects, (std::vector<std::string>{"app", "lib"}));
  // Under explain, a.c and b.c went to files, so none is left over as a project.
  EXPECT_EQ(o.projects, std::vector<std::string>{});

  Options compile;
  // The refusal comes from "commands", as the same line without it is accepted below.
  ASSERT_EQ(ParseArguments({"compile", "-x.c", "commands"}, &compile, &error), Request::kBad);
  Options named;
  ASSERT_EQ(ParseArguments({"compile", "-x.c"}, &named, &error), Request::kRun);
  EXPECT_EQ(named.files, std::vector<std::string>{"-x.c"});  // a name, whatever it starts with
}

}  // namespace
}  // namespace orlix
