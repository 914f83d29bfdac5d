// orlixmake on a project whose headers shadow each other: what the program
// prints is always what the headers the compiler now reads say, and what
// the compiler reads no file of never keeps a File out of date.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/host_run.h"
#include "tests/support/test_support.h"

namespace orlix {
namespace {

using test::Orlixmake;
using test::Outcome;
using test::Ran;

// A project of one source built with gcc; what its program prints.
class HeaderBuild : public ::testing::Test {
 protected:
  // The project p/, its File source compiled with -c and searchOptions;
  // toolchain: more attributes of its Toolchain.
  void Project(const std::string& source, const std::string& searchOptions,
               const std::string& toolchain = "") {
    project_ = dir_ / "p/";
    test::MakeDirectory(project_);
    const std::string text =
        "<OrlixProject>\n  <Toolchain Compiler=\"gcc\" Linker=\"gcc\"" + toolchain +
        "/>\n  <Files><File FileType=\"1\" RelativePath=\"" + source +
        "\" Output=\"main.o\"/></Files>\n" + "  <Configurations><Configuration Name=\"Debug\"\n" +
        "    CParam=\"-c $(Source) -o $(Object) " + searchOptions + "\"\n" +
        "    LinkParam=\"$(Objects) -o $(Config)/app\"/></Configurations>\n" + "</OrlixProject>\n";
    test::WriteFile(project_ + "p.oxp", text);
  }

  void Header(const std::string& name, int value, const char* when = nullptr) {
    test::WriteFile(project_ + name, "#define X " + std::to_string(value) + "\n");
    if (when != nullptr) Shell("touch -d '" + std::string(when) + "' '" + project_ + name + "'");
  }

  void Shell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

  // Builds, and says what the program prints.
  std::string Built() {
    Outcome build = Orlixmake(project_, {"build"});
    EXPECT_EQ(build.exitCode, 0) << build.output;
    ran_ = Ran(build);
    output_ = build.output;
    const std::string out = dir_ / "out";
    if (std::system(("'" + project_ + "Debug/app' > '" + out + "'").c_str()) != 0) return "";
    return test::ReadFile(out);
  }

  test::TempDir dir_;
  std::string project_;
  std::vector<std::string> ran_;
  std::string output_;  // of the last build
};

// Without the compiler's dependency files.
class Shadowing : public HeaderBuild {
 protected:
  void SetUp() override {
    Project("main.c", "-Ia -Ib", " DependencyFiles=\"off\"");
    test::MakeDirectory(project_ + "a");
    test::MakeDirectory(project_ + "b");
    test::WriteFile(project_ + "main.c",
                    "#include <stdio.h>\n#include \"x.h\"\n"
                    "int main(void) { printf(\"%d\\n\", X); return 0; }\n");
    Header("a/x.h", 1);
    Header("b/x.h", 2);
  }
};

TEST_F(Shadowing, ShadowingAndRestoredHeadersAreAlwaysCompiledAgain) {
  if (std::system("gcc --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "needs gcc";
  ASSERT_EQ(Built(), "1\n");
  ASSERT_EQ(Built(), "1\n");
  EXPECT_TRUE(ran_.empty());

  Shell("rm '" + project_ + "a/x.h'");  // the shadowing header deleted
  EXPECT_EQ(Built(), "2\n");
  Header("a/x.h", 3, "2001-01-01");  // a new one, however old, earlier on the path
  EXPECT_EQ(Built(), "3\n");

  Header("backup.h", 3, "2001-01-01");
  Header("a/x.h", 4);
  EXPECT_EQ(Built(), "4\n");
  Shell("cp -p '" + project_ + "backup.h' '" + project_ + "a/x.h'");  // an older copy over it
  Outcome explain = Orlixmake(project_, {"explain"});
  EXPECT_NE(explain.output.find("a/x.h was replaced (older copy)"), std::string::npos)
      << explain.output;
  EXPECT_EQ(Built(), "3\n");

  Header("a/x.h", 5);
  EXPECT_EQ(Built(), "5\n");
  Header("old.h", 6, "2001-01-01");
  Shell("mv '" + project_ + "old.h' '" + project_ + "a/x.h'");  // an older file onto it
  EXPECT_EQ(Built(), "6\n");

  Shell("touch -d 2002-02-02 '" + project_ + "a/x.h'");  // unchanged, another time in the past
  explain = Orlixmake(project_, {"explain"});
  EXPECT_NE(explain.output.find("a/x.h was replaced (older copy)"), std::string::npos)
      << explain.output;
  EXPECT_EQ(Built(), "6\n");
  EXPECT_EQ(ran_, (std::vector<std::string>{"CC main.c", "LINK Debug/app"}));
}

// With the compiler's dependency files: <h.h> found through -Iinc while a
// src/h.h beside the source is never read, and a device the compiler lists.
TEST_F(HeaderBuild, AnAngledNameBesideItsIncluderAndADeviceSettleWhileARealShadowRebuilds) {
  if (std::system("gcc --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "needs gcc";
  Project("src/main.c", "-Ifirst -Iinc");
  for (const char* sub : {"first", "inc", "src"}) test::MakeDirectory(project_ + sub);
  test::WriteFile(project_ + "src/main.c",
                  "#include <stdio.h>\n#include <h.h>\n#include \"/dev/null\"\n"
                  "int main(void) { printf(\"%d\\n\", X); return 0; }\n");
  Header("inc/h.h", 1);
  test::WriteFile(project_ + "src/h.h", "#error never read\n");
  auto settles = [&] {
    EXPECT_EQ(Built(), "1\n");
    EXPECT_TRUE(ran_.empty()) << output_;
    EXPECT_NE(output_.find("orlixmake: no work to do\n"), std::string::npos) << output_;
  };
  ASSERT_EQ(Built(), "1\n");
  settles();
  settles();

  Header("first/h.h", 2, "2001-01-01");  // what the compiler now finds first, however old
  EXPECT_EQ(Built(), "2\n");
  EXPECT_EQ(ran_, (std::vector<std::string>{"CC src/main.c", "LINK Debug/app"})) << output_;
  Outcome again = Orlixmake(project_, {"build"});
  EXPECT_EQ(again.output.find("CC "), std::string::npos) << again.output;
}

// A macro that only the command that ran defines, its name made with a
// placeholder filled in: the composed command names none. What it decides
// is read, through the cache, in the next run.
TEST(CommandThatRan, ItsMacrosDecideWhichHeadersAreRead) {
  if (std::system("gcc --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "needs gcc";
  test::TempDir dir;
  test::WriteFile(dir / "p.oxp", R"xml(<OrlixProject>
  <Toolchain Compiler="gcc" Linker="gcc" DependencyFiles="off"/>
  <Files><File FileType="1" RelativePath="main.c" Output="main.o"/></Files>
  <Configurations>
    <Configuration Name="Debug" CParam="-c $(Source) -o $(Object) -DIN_$(Config)"
                   LinkParam="$(Objects) -o $(Config)/app"/>
  </Configurations>
</OrlixProject>
)xml");
  test::WriteFile(dir / "main.c",
                  "#include <stdio.h>\n#ifdef IN_Debug\n#include \"h.h\"\n#endif\n"
                  "int main(void) { printf(\"%d\\n\", X); return 0; }\n");
  auto built = [&]() -> std::string {
    Outcome build = Orlixmake(dir.path(), {"build"});
    EXPECT_EQ(build.exitCode, 0) << build.output;
    const std::string out = dir / "out";
    if (std::system(("'" + dir.path() + "Debug/app' > '" + out + "'").c_str()) != 0) return "";
    return test::ReadFile(out);
  };
  test::WriteFile(dir / "h.h", "#define X 1\n");
  EXPECT_EQ(built(), "1\n");
  test::WriteFile(dir / "h.h", "#define X 22\n");
  EXPECT_EQ(built(), "22\n");
}

// The library decides from the command as the compiler gets it: quotes as
// orlixmake reads them, here a directory with a blank and a macro include,
// with no dependency file to make up for a scan that missed them.
TEST(HostScan, FollowsWhatACommandsShellQuotesName) {
  test::TempDir dir;
  const std::string project = dir / "p/";
  test::MakeDirectory(project + "my include");
  test::WriteFile(project + "p.oxp", R"(<OrlixProject>
  <Toolchain Compiler="gcc" Linker="gcc" DependencyFiles="off"/>
  <Files><File FileType="1" RelativePath="main.c" Output="main.o"/></Files>
  <Configurations>
    <Configuration Name="Debug"
                   CParam="-c $(Source) -o $(Object) -I'my include' -DCONF='&quot;conf.h&quot;'"
                   LinkParam="$(Objects) -o $(Config)/app"/>
  </Configurations>
</OrlixProject>
)");
  test::WriteFile(project + "main.c", "#include \"x.h\"\n#include CONF\nint main(void) { return 0; }\n");
  test::WriteFile(project + "my include/x.h", "");
  test::WriteFile(project + "conf.h", "");
  ASSERT_EQ(Orlixmake(project, {"build"}).exitCode, 0);
  for (const char* header : {"my include/x.h", "conf.h"}) {
    SCOPED_TRACE(header);
    test::WriteFile(project + header, "/* edited */\n");
    Outcome build = Orlixmake(project, {"build"});
    EXPECT_EQ(build.exitCode, 0) << build.output;
    EXPECT_EQ(Ran(build), (std::vector<std::string>{"CC main.c", "LINK Debug/app"}));
  }
}

}  // namespace
}  // namespace orlix
