// BuildAll's walk, execute flags, link and Abort, through the loaded library
// and a recording host.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "boundary/project_node.h"
#include "host/document.h"
#include "platform/os.h"
#include "tests/support/recording_host.h"
#include "tests/support/test_support.h"

namespace orlix {
namespace {

using test::Prepared;
using test::RecordingHost;

// What the build handed on: each File by its "RelativePath", the root as
// "link", with "+" when it was to run.
std::vector<std::string> Handed(const RecordingHost& host) {
  std::vector<std::string> handed;
  for (const Prepared& p : host.prepared) {
    const char* path = Attribute(p.node, "RelativePath");
    handed.push_back(std::string(path ? path : "link") + (p.execute ? "+" : ""));
  }
  return handed;
}

class BuildAllTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = doc_.Add(nullptr, "OrlixProject");
    files_ = doc_.Add(root_, "Files");
    configurations_ = doc_.Add(root_, "Configurations");
    doc_.SetAttribute(doc_.Add(configurations_, "Configuration"), "Name", "Debug");
    ASSERT_EQ(host_.Setup(test::SettingsTexts(), root_), 1);
    // Nothing runs: every command the host sees becomes an empty one.
    host_.answer = [](const Prepared&) { return std::string(); };
  }

  ProjectNode* File(ProjectNode* parent, const std::string& path, const char* name = "File") {
    ProjectNode* file = doc_.Add(parent, name);
    doc_.SetAttribute(file, "FileType", "1");
    doc_.SetAttribute(file, "RelativePath", path.c_str());
    doc_.SetAttribute(file, "Output", (path + ".o").c_str());
    return file;
  }

  test::TempDir dir_;
  test::InDirectory inDir_{dir_.path()};
  test::LoadedLibrary library_;
  RecordingHost host_{library_.entry()};
  Document doc_;
  ProjectNode* root_;
  ProjectNode* files_;
  ProjectNode* configurations_ = nullptr;
};

TEST_F(BuildAllTest, HandsOnEveryFileOnceInDocumentOrderThenTheLink) {
  File(files_, "first");
  ProjectNode* outer = doc_.Add(files_, "Folder");
  File(outer, "outer");
  ProjectNode* inner = doc_.Add(outer, "Folder");
  File(inner, "deep1");
  File(inner, "deep2");
  doc_.Add(outer, "EmptyFolder");
  ProjectNode* withParams = File(outer, "params");
  ProjectNode* own = doc_.Add(withParams, "CParam");
  doc_.SetAttribute(own, "Debug", "-x");
  File(withParams, "nested");  // a File's children are its parameters
  File(files_, "after", "fILE");
  ProjectNode* untyped = doc_.Add(files_, "File");  // no FileType: no command, no hook
  doc_.SetAttribute(untyped, "RelativePath", "untyped");
  File(configurations_, "outside");  // not below "Files"

  EXPECT_EQ(host_.record().buildAll("Debug", 1), 1);
  EXPECT_EQ(Handed(host_), (std::vector<std::string>{"first+", "outer+", "deep1+", "deep2+",
                                                     "params+", "after+", "link+"}));
  EXPECT_EQ(host_.reports.size(), 7u);  // each ran, as a failed start
}

TEST_F(BuildAllTest, WithoutFilesOnlyTheLink) {
  Document bare;
  ProjectNode* root = bare.Add(nullptr, "OrlixProject");
  ProjectNode* configuration = bare.Add(bare.Add(root, "Configurations"), "Configuration");
  bare.SetAttribute(configuration, "Name", "Debug");
  ASSERT_EQ(host_.Setup(test::SettingsTexts(), root), 1);
  EXPECT_EQ(host_.record().buildAll("Debug", 0), 1);
  EXPECT_EQ(Handed(host_), std::vector<std::string>{"link+"});

  host_.prepared.clear();
  EXPECT_EQ(host_.record().buildAll("Nowhere", 0), 1);  // no configuration: no link command
  EXPECT_TRUE(host_.prepared.empty());
  EXPECT_EQ(host_.record().buildAll(nullptr, 0), 0);
}

TEST_F(BuildAllTest, RunsOnlyWhatIsOutOfDateUnlessRebuilding) {
  test::MakeDirectory("Debug");
  const std::string objects = std::string("Debug") + os::kDirSeparator;
  struct {
    const char* path;
    int64_t time;
  } files[] = {{"fresh", 1000}, {"stale", 3000}, {"missing", 1000}};
  for (const auto& f : files) {
    File(files_, f.path);
    test::WriteFile(f.path, "");
    test::SetModificationTime(f.path, f.time, 0);
  }
  for (const char* object : {"fresh.o", "stale.o"}) {
    test::WriteFile(objects + object, "");
    test::SetModificationTime(objects + object, 2000, 0);
  }

  EXPECT_EQ(host_.record().buildAll("Debug", 0), 1);
  EXPECT_EQ(Handed(host_), (std::vector<std::string>{"fresh", "stale+", "missing+", "link+"}));
  EXPECT_EQ(host_.reports.size(), 3u);  // what did not run is not reported

  host_.prepared.clear();
  EXPECT_EQ(host_.record().buildAll("Debug", 1), 1);
  EXPECT_EQ(Handed(host_), (std::vector<std::string>{"fresh+", "stale+", "missing+", "link+"}));
}

TEST_F(BuildAllTest, AbortStopsBeforeTheNextFileAndSkipsTheLink) {
  for (const char* name : {"one", "two", "three"}) File(files_, name);
  const std::string started = dir_ / "started";
  host_.answer = [&](const Prepared&) {
    return test::ToolCommand("touch \"" + started + "\" sleep 30000");
  };
  std::atomic<int32_t> aborted{0};
  std::thread aborter([&] {
    if (test::AwaitFile(started)) aborted = host_.record().abort();
  });
  EXPECT_EQ(host_.record().buildAll("Debug", 1), 1);
  aborter.join();
  EXPECT_NE(aborted.load(), 0);
  EXPECT_EQ(Handed(host_), std::vector<std::string>{"one+"});
  ASSERT_EQ(host_.reports.size(), 1u);
  EXPECT_NE(host_.reports[0].exitCode, 0u);

  // An Abort between builds does not stop the next one.
  EXPECT_EQ(host_.record().abort(), 0);
  host_.prepared.clear();
  host_.answer = [](const Prepared&) { return std::string(); };
  EXPECT_EQ(host_.record().buildAll("Debug", 1), 1);
  EXPECT_EQ(Handed(host_), (std::vector<std::string>{"one+", "two+", "three+", "link+"}));
}

TEST_F(BuildAllTest, WalksAnyDepthWithoutTheStack) {
  ProjectNode* folder = files_;
  for (int i = 0; i < 100000; ++i) folder = doc_.Add(folder, "Folder");
  File(folder, "bottom");
  File(files_, "top");
  EXPECT_EQ(host_.record().buildAll("Debug", 1), 1);
  EXPECT_EQ(Handed(host_), (std::vector<std::string>{"bottom+", "top+", "link+"}));
}

}  // namespace
}  // namespace orlix
