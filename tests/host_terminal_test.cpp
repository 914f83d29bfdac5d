// orlixmake as users see it: the status line on a terminal, FAILED marked
// out, versions, and the names that compile takes.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/host_run.h"
#include "tests/support/test_support.h"

namespace orlix {
namespace {

using test::HostProcess;
using test::Orlixmake;
using test::Outcome;
using test::Ran;

class Terminal : public test::HostProject {};

TEST_F(Terminal, OneStatusLineIsRewrittenInPlace) {
  Outcome outcome = HostProcess({"build", "-j1"}, project_, {"TERM=xterm"}, true).Finish();
  ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
  // Each step rewrites the line as it starts and as it ends, counting the
  // steps that ended; no step has a line of its own.
  EXPECT_NE(outcome.output.find("[0/5] CC src/main.c\r\x1b[K[1/5] CC src/main.c\r\x1b[K"
                                "[1/5] CC src/greet.c\r\x1b[K[2/5] CC src/greet.c\r\x1b[K"),
            std::string::npos)
      << outcome.output;
  EXPECT_NE(outcome.output.find("[5/5] LINK Debug/hello\r\n"), std::string::npos);
  EXPECT_EQ(outcome.output.find("[1/5] CC src/main.c\r\n"), std::string::npos);
  EXPECT_EQ(Ran(outcome), test::kEverything);

  // Elsewhere, a plain line as each step ends.
  Outcome plain = Orlixmake(project_, {"rebuild", "-j1"});
  EXPECT_NE(plain.output.find("[1/5] CC src/main.c\n[2/5] CC src/greet.c\n"), std::string::npos);
}

TEST_F(Terminal, FailedIsMarkedInRedUnlessColorIsUnwanted) {
  Edit("src/greet.c", "void greet", "syntax error here void greet");
  Outcome red = HostProcess({"build"}, project_, {"TERM=xterm"}, true).Finish();
  EXPECT_EQ(red.exitCode, 1);
  EXPECT_NE(red.output.find("\x1b[1;31mFAILED\x1b[0m: CC src/greet.c"), std::string::npos)
      << red.output;
  // gcc keeps its colours on a terminal, though its output is captured.
  EXPECT_NE(red.output.find("\x1b[01;31m\x1b[Kerror"), std::string::npos) << red.output;
  Outcome plain = HostProcess({"build"}, project_, {"TERM=xterm", "NO_COLOR=1"}, true).Finish();
  EXPECT_NE(plain.output.find("FAILED: CC src/greet.c"), std::string::npos) << plain.output;
  EXPECT_EQ(plain.output.find("\x1b[1;31m"), std::string::npos);
  EXPECT_EQ(plain.output.find("\x1b[01;31m"), std::string::npos);
}

TEST_F(Terminal, ColourNeverChangesTheLoggedCommand) {
  ASSERT_EQ(HostProcess({"build"}, project_, {"TERM=xterm"}, true).Finish().exitCode, 0);
  EXPECT_EQ(Orlixmake(project_, {"build"}).output, "orlixmake: no work to do\n");
}

TEST_F(Terminal, VersionsAndTheNamesCompileTakes) {
  Outcome version = Orlixmake(project_, {"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.output, "orlixmake 1.1.0 (library 1.1.0, ABI 2)\n");
  for (const char* name : {"./src/main.c", "src/../src/main.c", "src/main.c"}) {
    SCOPED_TRACE(name);
    Outcome compile = Orlixmake(project_, {"compile", name});
    EXPECT_EQ(compile.exitCode, 0) << compile.output;
    EXPECT_EQ(Ran(compile), std::vector<std::string>{"CC src/main.c"});
  }
  Outcome usage = Orlixmake(project_, {"--help"});
  EXPECT_NE(usage.output.find("exit codes: 0 done; 1 a tool failed"), std::string::npos);
}

}  // namespace
}  // namespace orlix
