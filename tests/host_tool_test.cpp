// The tool attributes of <Toolchain> taken as make takes CC.
#include <gtest/gtest.h>

#include <string>

#include "host/tool_search.h"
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

}  // namespace
}  // namespace orlix
