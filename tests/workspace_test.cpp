// buildProjects as a host meets it: each record's own settings, document,
// directory and hooks serve its project, every hook on the caller's thread,
// and a list that is no workspace refused before anything runs.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "boundary/project_node.h"
#include "host/document.h"
#include "tests/support/recording_host.h"
#include "tests/support/test_support.h"

namespace orlix {
namespace {

using test::RecordingHost;

// Two projects, lib and app, each with one File "x.c" in a directory of
// its own and a record of its own; app's link waits for lib's.
class Workspace : public ::testing::Test {
 protected:
  void SetUp() override {
    for (Member* m : {&lib_, &app_}) {
      const test::Project project = test::AddProject(m->doc);
      m->root = project.root;
      m->file = test::AddFile(m->doc, project.files, "x.c", "x.o");
      m->dir = dir_ / m->name;
      test::MakeDirectory(m->dir);
      test::MakeDirectory(m->dir + test::NativePath("/Debug"));
      test::WriteFile(m->dir + test::NativePath("/x.c"), "int x;\n");
      ASSERT_EQ(SetUpRecord(*m, "cc-" + m->name), 1);
      // Every tool says where it runs.
      m->host.answer = [this, m](const test::Prepared& p) {
        journal_.push_back("P " + m->name + (p.node == m->root ? " link" : " x.c"));
        return test::ToolCommand("cwd");
      };
    }
  }

  struct Member {
    explicit Member(const char* memberName, OrlixMakeEntryFn entry)
        : name(memberName), host(entry, memberName) {}
    std::string name;
    RecordingHost host;
    Document doc;
    ProjectNode* root = nullptr;
    ProjectNode* file = nullptr;
    std::string dir;
  };

  int32_t SetUpRecord(Member& m, const std::string& compiler) {
    test::SettingsTexts texts;
    texts.compilerPath = compiler;
    texts.projectDir = m.dir;
    texts.interfaceName = m.name;
    return m.host.Setup(texts, m.root);
  }

  int32_t BuildBoth() {
    const int32_t onLib[] = {0};
    const OrlixProjectBuild builds[] = {
        {&lib_.host.record(), "Debug", 0, 0, nullptr, lib_.dir.c_str()},
        {&app_.host.record(), "Debug", 0, 1, onLib, app_.dir.c_str()},
    };
    return extension()->buildProjects(builds, 2);
  }
  const OrlixExtension* extension() { return lib_.host.extension(); }

  test::TempDir dir_;
  test::LoadedLibrary library_;
  Member lib_{"lib", library_.entry()};
  Member app_{"app", library_.entry()};
  std::vector<std::string> journal_;
};

TEST_F(Workspace, EachRecordsSettingsDirectoryAndHooksServeItsProject) {
  // lib's object is current in lib's directory; app has none in its own.
  test::WriteFile(lib_.dir + test::NativePath("/Debug/x.o"), "");
  ASSERT_EQ(extension()->setBuildOptions(4, 0), 1);
  ASSERT_EQ(BuildBoth(), 1);

  EXPECT_EQ(journal_,
            (std::vector<std::string>{"P lib x.c", "P lib link", "P app x.c", "P app link"}));
  for (Member* m : {&lib_, &app_}) {
    SCOPED_TRACE(m->name);
    ASSERT_EQ(m->host.prepared.size(), 2u);
    // Its own compiler, and its own directory for the decision.
    EXPECT_EQ(m->host.prepared[0].command, "cc-" + m->name + " -c");
    EXPECT_EQ(m->host.prepared[0].execute, m == &app_ ? 1 : 0);
    for (const test::Prepared& p : m->host.prepared)
      EXPECT_EQ(p.thread, std::this_thread::get_id());
    // Its tools run in its own ProjectDir, and its reports come to it.
    for (const test::Report& r : m->host.reports) {
      EXPECT_EQ(r.output, m->dir + "\n");
      EXPECT_EQ(r.thread, std::this_thread::get_id());
    }
  }
  EXPECT_EQ(app_.host.reports.size(), 2u);
  OrlixOutcome outcome = {};
  ASSERT_EQ(extension()->lastOutcome(&outcome), 1);
  EXPECT_EQ(outcome.state, ORLIXMAKE_OUTCOME_FINISHED);
  EXPECT_EQ(outcome.ran, 3);  // app's compile and both links
  EXPECT_EQ(outcome.linked, 2);

  // A record's settings are those of the last Setup that made it current.
  ASSERT_EQ(SetUpRecord(lib_, "cc-lib-again"), 1);
  lib_.host.prepared.clear();
  ASSERT_EQ(BuildBoth(), 1);
  ASSERT_FALSE(lib_.host.prepared.empty());
  EXPECT_EQ(lib_.host.prepared[0].command, "cc-lib-again -c");
}

TEST_F(Workspace, AListThatIsNoWorkspaceIsRefusedBeforeAnyHook) {
  RecordingHost stray(library_.entry(), "stray");  // no Setup made it current
  MakeInterface* lib = &lib_.host.record();
  MakeInterface* app = &app_.host.record();
  const int32_t none[] = {0};
  const int32_t beyond[] = {2};
  const int32_t below[] = {-1};
  const int32_t onApp[] = {1};
  const int32_t onLib[] = {0};
  // One directory spelt in several ways, from inside it.
  test::InDirectory inLib(lib_.dir);
  const std::string absolute = lib_.dir;
  const std::string withSeparator = lib_.dir + test::NativePath("/");
  const std::string fromAbove = test::NativePath("../lib");
  struct Case {
    const char* name;
    std::vector<OrlixProjectBuild> builds;
    int32_t count;
  } cases[] = {
      {"no list", {}, 2},
      {"a count of 0", {{lib, "Debug", 0, 0, nullptr, nullptr}}, 0},
      {"a count below 0", {{lib, "Debug", 0, 0, nullptr, nullptr}}, -1},
      {"a null record", {{nullptr, "Debug", 0, 0, nullptr, nullptr}}, 1},
      {"a record no Setup made current", {{&stray.record(), "Debug", 0, 0, nullptr, nullptr}}, 1},
      {"no configuration", {{lib, nullptr, 0, 0, nullptr, nullptr}}, 1},
      {"one project twice",
       {{lib, "Debug", 0, 0, nullptr, nullptr}, {lib, "Debug", 1, 0, nullptr, nullptr}},
       2},
      {"one project twice, its directory relative and absolute",
       {{lib, "Debug", 0, 0, nullptr, fromAbove.c_str()},
        {lib, "Debug", 0, 0, nullptr, absolute.c_str()}},
       2},
      {"one project twice, its directory with a separator after it and without",
       {{lib, "Debug", 0, 0, nullptr, withSeparator.c_str()},
        {lib, "Debug", 0, 0, nullptr, absolute.c_str()}},
       2},
      {"one project twice, in the current directory and there by name",
       {{lib, "Debug", 0, 0, nullptr, nullptr}, {lib, "Debug", 0, 0, nullptr, absolute.c_str()}},
       2},
      {"an index beyond the list",
       {{lib, "Debug", 0, 0, nullptr, nullptr}, {app, "Debug", 0, 1, beyond, nullptr}},
       2},
      {"an index below 0", {{lib, "Debug", 0, 1, below, nullptr}}, 1},
      {"a count of dependencies below 0", {{lib, "Debug", 0, -1, none, nullptr}}, 1},
      {"no dependencies for a count of 1", {{lib, "Debug", 0, 1, nullptr, nullptr}}, 1},
      {"itself", {{lib, "Debug", 0, 1, none, nullptr}}, 1},
      {"a cycle", {{lib, "Debug", 0, 1, onApp, nullptr}, {app, "Debug", 0, 1, onLib, nullptr}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(extension()->buildProjects(c.builds.empty() ? nullptr : c.builds.data(), c.count), 0);
    OrlixOutcome outcome = {};
    extension()->lastOutcome(&outcome);
    EXPECT_EQ(outcome.state, ORLIXMAKE_OUTCOME_UNFINISHED);
  }
  EXPECT_TRUE(journal_.empty());
  EXPECT_TRUE(stray.prepared.empty());
}

}  // namespace
}  // namespace orlix
