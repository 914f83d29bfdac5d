// orlixmake on a project as an IDE writes it (a copy of examples/plain): no
// placeholders and no Toolchain, each File's own parameters naming its source
// and object, the link naming every object. Built with the real gcc, g++ and
// as, alone and as a project of a workspace.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/host_run.h"
#include "tests/support/test_support.h"

namespace orlix {
namespace {

namespace fs = std::filesystem;

using test::Orlixmake;
using test::Outcome;
using test::Ran;
using test::Steps;

const char* const kSources[] = {"src/main.c", "src/words.c", "src/numbers.cpp", "src/twice.s"};
const std::vector<std::string> kEverything = {
    "CC src/main.c", "CC src/words.c", "CXX src/numbers.cpp", "AS src/twice.s", "LINK Debug/plain"};

bool Has(const Outcome& outcome, const std::string& text) {
  return outcome.output.find(text) != std::string::npos;
}

class PlainProject : public test::HostProject {
 protected:
  void SetUp() override {
    project_ = dir_ / "a path with spaces/";
    fs::create_directories(project_);
    fs::copy(ORLIXMAKE_PLAIN_DIR "/plain.oxp", project_);
    for (const char* sources : {"src", "include"})
      fs::copy(std::string(ORLIXMAKE_PLAIN_DIR "/") + sources, project_ + sources);
  }

  std::string Run(const std::string& command) {
    const std::string out = dir_ / "out";
    const std::string line = "cd '" + project_ + "' && " + command + " > '" + out + "' 2>&1";
    return std::system(line.c_str()) == 0 ? test::ReadFile(out) : "(failed) " + test::ReadFile(out);
  }

  // The steps that an edit of header makes a build run, by what gcc says
  // each source reads: its compiles and the link.
  std::vector<std::string> DependentsOf(const std::string& header) {
    std::vector<std::string> steps = {"LINK Debug/plain"};
    for (const char* source : kSources) {
      const std::string type = fs::path(source).extension() == ".cpp" ? "CXX" : "CC";
      if (fs::path(source).extension() == ".s") continue;
      const std::string compiler = type == "CXX" ? "g++" : "gcc";
      std::istringstream words(Run(compiler + " -MM -Iinclude " + source));
      for (std::string word; words >> word;)
        if (word == header) steps.push_back(type + " " + source);
    }
    return Steps(steps);
  }

  void EditHeader(const std::string& name) { Edit(name, "#endif", "/* edited */\n#endif"); }
};

TEST_F(PlainProject, BuildsThenHasNoWorkThenRebuildsExactlyWhatAnEditedHeaderReaches) {
  Outcome first = Orlixmake(project_, {"build", "-j4"});
  ASSERT_EQ(first.exitCode, 0) << first.output;
  EXPECT_EQ(Ran(first), Steps(kEverything));
  EXPECT_EQ(Run("Debug/plain"), "three squared and summed: 14\ntwice four: 8\n");
  Outcome again = Orlixmake(project_, {});
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_TRUE(Has(again, "orlixmake: no work to do")) << again.output;

  for (const char* header : {"include/words.h", "include/numbers.h"}) {
    SCOPED_TRACE(header);
    EditHeader(header);
    Outcome check = Orlixmake(project_, {"check"});
    EXPECT_EQ(check.exitCode, 1) << check.output;
    Outcome explain = Orlixmake(project_, {"explain"});
    EXPECT_TRUE(Has(explain, std::string("header ") + header)) << explain.output;
    Outcome rebuilt = Orlixmake(project_, {});
    ASSERT_EQ(rebuilt.exitCode, 0) << rebuilt.output;
    EXPECT_EQ(Ran(rebuilt), DependentsOf(header));
    EXPECT_TRUE(Has(Orlixmake(project_, {}), "orlixmake: no work to do"));
  }
}

TEST_F(PlainProject, ACompileOfOneFileLeavesTheBuildOnlyTheRest) {
  ASSERT_EQ(Orlixmake(project_, {}).exitCode, 0);
  EditHeader("include/words.h");
  Outcome one = Orlixmake(project_, {"compile", "src/words.c"});
  ASSERT_EQ(one.exitCode, 0) << one.output;
  EXPECT_EQ(Ran(one), Steps({"CC src/words.c"}));
  Outcome rest = Orlixmake(project_, {});
  ASSERT_EQ(rest.exitCode, 0) << rest.output;
  EXPECT_EQ(Ran(rest), Steps({"CC src/main.c", "LINK Debug/plain"}));
}

TEST_F(PlainProject, CleanRemovesWhatTheBuildMadeAndNothingElse) {
  ASSERT_EQ(Orlixmake(project_, {"build", "-c", "Release"}).exitCode, 0);
  EXPECT_EQ(Run("Release/plain"), "three squared and summed: 14\ntwice four: 8\n");
  Outcome clean = Orlixmake(project_, {"clean", "-c", "Release"});
  ASSERT_EQ(clean.exitCode, 0) << clean.output;
  // The lock stays, as another run may wait on it.
  std::set<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(project_ + "Release"))
    left.insert(entry.path().filename().string());
  EXPECT_EQ(left, std::set<std::string>({".orlixmake_lock"}));
  for (const char* source : kSources) EXPECT_TRUE(fs::exists(project_ + source)) << source;
}

TEST_F(PlainProject, BuildsAsAProjectOfAWorkspace) {
  // The project in a directory of its own beside the workspace file, as an
  // IDE's solution holds it: the link's objects are named from the
  // project's directory.
  const std::string workspace = dir_ / "workspace/";
  fs::create_directories(workspace);
  fs::rename(project_, workspace + "plain");
  test::WriteFile(workspace + "all.oxw",
                  "<?xml version=\"1.0\"?>\n<OrlixWorkspace>\n"
                  "  <Project Path=\"plain/plain.oxp\"/>\n</OrlixWorkspace>\n");
  Outcome first = Orlixmake(workspace, {});
  ASSERT_EQ(first.exitCode, 0) << first.output;
  EXPECT_EQ(Ran(first).size(), kEverything.size()) << first.output;
  EXPECT_TRUE(Has(Orlixmake(workspace, {}), "orlixmake: no work to do"));
  project_ = workspace + "plain/";
  EditHeader("include/numbers.h");
  Outcome rebuilt = Orlixmake(workspace, {});
  ASSERT_EQ(rebuilt.exitCode, 0) << rebuilt.output;
  EXPECT_EQ(Ran(rebuilt),
            Steps({"CC plain/src/main.c", "CXX plain/src/numbers.cpp", "LINK plain/Debug/plain"}));
}

}  // namespace
}  // namespace orlix
