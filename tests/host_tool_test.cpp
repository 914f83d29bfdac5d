// The tool attributes of <Toolchain> taken as make takes CC.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/tool_search.h"
#include "platform/os.h"
#include "tests/support/test_support.h"

namespace orlix {
namespace {

TEST(ToolAttribute, IsAProgramAndTheWordsBeforeTheParameters) {
  test::TempDir dir;
  test::MakeDirectory(dir / "my tools");
  test::WriteFile(dir / "my tools/gcc", "");
  const std::string existing = dir / "my tools/gcc";
  struct Case {
    const char* name;
    std::string attribute;
    std::string program;
    std::string arguments;
  } cases[] = {
      {"a name", "gcc", "gcc", ""},
      {"a name and options", "gcc -std=c89  -m32", "gcc", "-std=c89  -m32"},
      {"a path with blanks that exists", existing, existing, ""},
      {"a path with blanks that does not", dir / "my tools/cc -O2", dir / "my", "tools/cc -O2"},
      {"a quoted path and an option", "'" + existing + "' -m32", existing, "-m32"},
      {"blanks around", "  gcc ", "gcc", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolCommand tool = SplitTool(c.attribute);
    EXPECT_EQ(tool.program, c.program);
    EXPECT_EQ(tool.arguments, c.arguments);
  }
}

// A name is looked for once a run for the same PATH from the same place:
// another PATH, or a relative directory on it seen from elsewhere, is looked
// at again.
TEST(ToolSearch, ANameIsLookedForAgainWhereTheAnswerCouldDiffer) {
  test::TempDir dir;
  for (const char* bin : {"a/bin", "b/bin", "c/bin"}) test::MakeDirectory(dir / bin);
  const std::string tool = dir / "a/bin/orlixmake-test-tool";
  test::WriteFile(tool, "");
  std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  std::string saved;
  const bool hadPath = os::GetEnv(os::kPathVariable, &saved);
  struct Case {
    const char* name;
    std::string path;  // PATH
    const char* from;  // the current directory, below dir
    bool found;
  } cases[] = {
      {"on PATH", dir / "a/bin", "a", true},
      {"another PATH", dir / "b/bin", "a", false},
      {"the first again", dir / "a/bin", "b", true},
      {"a relative directory, from where it holds the tool", "bin", "a", true},
      {"the same, from where it does not", "bin", "c", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    os::SetEnv(os::kPathVariable, c.path);
    test::InDirectory here(dir / c.from);
    std::string found, whyNot;
    EXPECT_EQ(LocateTool("orlixmake-test-tool", "", &found, &whyNot), c.found) << found;
  }
  if (hadPath) os::SetEnv(os::kPathVariable, saved);
}

// A linker asked beside the build is asked once, its answer waited for when
// a link needs it, and no linker still answering outlives the questions.
TEST(LinkerQuestion, AskedSoonIsAskedOnceAndWaitedFor) {
  test::TempDir dir;
  const std::string runs = dir / "runs";
  struct Case {
    const char* name;
    const char* exit;
    bool answer;
  } cases[] = {{"takes it", "0", true}, {"does not", "1", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string linker = dir / (std::string("cc-") + c.exit);
    test::WriteFile(linker,
                    "#!/bin/sh\nsleep 0.2\necho run >> '" + runs + "'\nexit " + c.exit + "\n");
    std::filesystem::permissions(linker, std::filesystem::perms::owner_all);
    AskLinkerSoon(linker);
    AskLinkerSoon(linker);
    EXPECT_EQ(LinkerWritesDependencyFile(linker), c.answer);
    EXPECT_EQ(LinkerWritesDependencyFile(linker), c.answer);
  }
  FinishLinkerQuestions();
  EXPECT_EQ(test::ReadFile(runs), "run\nrun\n");
}

}  // namespace
}  // namespace orlix
