// The library's tools as a host of the plain interface in C sees them
// (tests/tools/runner_host.c): a command is a command line, whose words
// reach the tool as they are, and a command that names no program is a
// failed start, on every system.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace orlix {
namespace {

// What runner_host printed for a.c compiled with parameters by the test tool.
std::string Compiled(const test::TempDir& dir, const std::string& parameters) {
  test::WriteFile(dir / "a.c", "int a;\n");
  test::MakeDirectory(dir / "Debug");
  return test::OutputOf("runner_host",
                        {test::LibraryPath(), test::QuotedToolPath(), "default", parameters},
                        dir.path());
}

TEST(RunnerHost, ShellCharactersInParametersAreTheToolsArguments) {
  test::TempDir dir;
  EXPECT_EQ(Compiled(dir,
                     "compile a.c -o Debug/a.o say `touch say PWNED1` say ;touch say PWNED2"
                     " say &&touch say |touch say >PWNED3 say $(touch say *"),
            "report: a process, exit code 0, output \"`touch\nPWNED1`\n;touch\nPWNED2\n&&touch\n"
            "|touch\n>PWNED3\n$(touch\n*\n\"\nobject: there\n");
  for (const char* made : {"PWNED1", "PWNED2", "PWNED3", "touch"}) {
    EXPECT_FALSE(test::Exists(dir / made)) << made;
  }
}

TEST(RunnerHost, TheTextForAMissingParameterIsAFailedStart) {
  // The File has parameters for another configuration alone: CompileFile
  // hands on "Parameter does not exists as <CPARAM TargetName=...>", whose
  // program is found nowhere (2: ENOENT, ERROR_FILE_NOT_FOUND).
  test::TempDir dir;
  EXPECT_EQ(Compiled(dir, "-"), "report: no process, exit code 2, output \"\"\nobject: missing\n");
}

}  // namespace
}  // namespace orlix
