// The library as an IDE keeps it: unloaded and loaded again whenever the
// IDE reloads its plug-ins, or kept loaded for thousands of builds. Neither
// leaves memory behind in the host's process.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <string>

#include "host/document.h"
#include "tests/support/recording_host.h"
#include "tests/support/test_support.h"

namespace orlix {
namespace {

// a.c, which includes a.h, compiled by the test tool into Debug/a.o; the
// link runs nothing.
class KeptMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test::Sanitized()) GTEST_SKIP() << "the sanitizer's allocator keeps what was freed";
    test::Project project = test::AddProject(doc_);
    root_ = project.root;
    test::AddFile(doc_, project.files, "a.c", "a.o");
    test::MakeDirectory(dir_ / "Debug");
    test::WriteFile(dir_ / "a.c", "#include \"a.h\"\n");
    Edit(0);
    texts_.projectDir = dir_.path();
  }

  // A new a.h, of a time in the past: a header put back from elsewhere.
  void Edit(int n) {
    test::WriteFile(dir_ / "a.h", "int edit" + std::to_string(n) + ";\n");
    test::SetModificationTime(dir_ / "a.h", 1600000000 + n, 0);
  }

  // Sets host up and builds once, clearing what its hooks recorded.
  void Build(test::RecordingHost& host) {
    if (host.answer == nullptr) {
      ASSERT_EQ(host.Setup(texts_, root_), 1);
      const std::string compile = test::ToolCommand("whole " + test::NativePath("Debug/a.o"));
      host.answer = [compile](const test::Prepared& p) {
        return p.node == nullptr || std::string(p.node->name.text) != "File" ? std::string()
                                                                             : compile;
      };
    }
    host.record().buildAll("Debug", 0);
    ASSERT_EQ(host.reports.size(), 2u);  // the compile and the link
    EXPECT_EQ(host.reports[0].exitCode, 0u) << host.reports[0].output;
    host.prepared.clear();
    host.reports.clear();
    host.calls.clear();
  }

  // A load knows nothing of the builds before it: without its object, a.c
  // is compiled.
  void LoadBuildAndUnload() {
    test::LoadedLibrary library;
    test::RecordingHost host(library.entry());
    std::remove((dir_ / test::NativePath("Debug/a.o")).c_str());
    Build(host);
  }

  test::TempDir dir_;
  test::InDirectory inDir_{dir_.path()};
  Document doc_;
  ProjectNode* root_ = nullptr;
  test::SettingsTexts texts_;
};

TEST_F(KeptMemory, AHundredLoadsWithABuildEachLeaveNoMemoryBehind) {
  // The first load makes what every later one finds made: the loader's own
  // records, the tool's search.
  LoadBuildAndUnload();
  const size_t before = test::ProcessMemory();
  for (int i = 0; i < 100; ++i) LoadBuildAndUnload();
  EXPECT_LE(test::ProcessMemory(), before + 100 * 1024) << "from " << before;
}

TEST_F(KeptMemory, ThousandsOfBuildsOfEditedHeadersKeepTheMemoryOfTheFirst) {
  // What the records drop is tested without tools too (Records, in
  // decision_test.cpp).
  if (test::UnderWine()) GTEST_SKIP() << "a tool takes a tenth of a second to start under Wine";
  test::LoadedLibrary library;
  test::RecordingHost host(library.entry());
  // Each build compiles, as its header was edited: what the records keep
  // of each edit must go once nothing uses it.
  size_t after = 0;
  for (int i = 1; i <= 3000; ++i) {
    Edit(i);
    Build(host);
    if (HasFatalFailure()) return;
    if (i == 1000) after = test::ProcessMemory();
  }
  EXPECT_LE(test::ProcessMemory(), after + 64 * 1024) << "after 1000 builds: " << after;
}

}  // namespace
}  // namespace orlix
