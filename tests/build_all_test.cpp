// BuildAll's walk, execute flags, link and Abort, through the loaded library
// and a recording host.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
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

using test::Handed;
using test::Prepared;
using test::RecordingHost;

// Gives each test a project with an empty "Files" element and one configuration, "Debug". The host
// receives the root before a test adds its files; buildAll still finds them, since it walks the
// tree as it stands when called.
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

  // Adds an element that yields a command: the FileType is what an untyped File lacks. The output
  // is the path with ".o" added, so "first" gives "first.o". The name parameter lets a test vary
  // the element's spelling.
  ProjectNode* File(ProjectNode* parent, const std::string& path, const char* name = "File") {
    ProjectNode* file = doc_.Add(parent, name);
    doc_.SetAttribute(file, "FileType", "1");
    doc_.SetAttribute(file, "RelativePath", path.c_str());
    doc_.SetAttribute(file, "Output", (path + ".o").c_str());
    return file;
  }

  // The order of these members matters: inDir_ is built from dir_'s path and host_ from library_'s
  // entry, so each must be constructed after, and destroyed before, the one it depends on.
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
  // The element's name is matched without regard to case, so "fILE" is built like "File".
  File(files_, "after", "fILE");
  ProjectNode* untyped = doc_.Add(files_, "File");  // no FileType: no command, no hook
  doc_.SetAttribute(untyped, "RelativePath", "untyped");
  File(configurations_, "outside");  // not below "Files"

  // The result is 1 although all seven commands are empty and fail to start: a failed tool does
  // not make buildAll itself fail.
  EXPECT_EQ(host_.record().buildAll("Debug", 1), 1);
  // A "+" marks an item handed over with its execute flag set. The second argument, 1, asks for a
  // rebuild, so every item has it here.
  EXPECT_EQ(Handed(host_), (std::vector<std::string>{"first+", "outer+", "deep1+", "deep2+",
                                                     "params+", "after+", "link+"}));
  EXPECT_EQ(host_.reports.size(), 7u);  // each ran, as a failed start
}

TEST_F(BuildAllTest, WithoutFilesOnlyTheLink) {
  Document bare;
  ProjectNode* root = bare.Add(nullptr, "OrlixProject");
  ProjectNode* configuration = bare.Add(bare.Add(root, "Configurations"), "Configuration");
  bare.SetAttribute(configuration, "Name", "Debug");
  // This second Setup replaces the fixture's project with one that has no "Files" element, which
  // is not an error: the link is still handed on.
  ASSERT_EQ(host_.Setup(test::SettingsTexts(), root), 1);
  EXPECT_EQ(host_.record().buildAll("Debug", 0), 1);
  EXPECT_EQ(Handed(host_), std::vector<std::string>{"link+"});

  host_.prepared.clear();
  // An unknown configuration gives 1 with nothing prepared, while a null one is refused with 0.
  EXPECT_EQ(host_.record().buildAll("Nowhere", 0), 1);  // no configuration: no link command
  EXPECT_TRUE(host_.prepared.empty());
  EXPECT_EQ(host_.record().buildAll(nullptr, 0), 0);
}

TEST_F(BuildAllTest, RunsOnlyWhatIsOutOfDateUnlessRebuilding) {
  test::MakeDirectory("Debug");
  // With these settings an output such as "fresh.o" is looked for below a directory named after
  // the configuration.
  const std::string objects = std::string("Debug") + os::kDirSeparator;
  struct {
    const char* path;
    int64_t time;
  } files[] = {{"fresh", 1000}, {"stale", 3000}, {"missing", 1000}};
  // The objects below are dated 2000. "fresh" at 1000 is older than its object and up to date,
  // "stale" at 3000 is newer and must run, and "missing" has no object, so its time does not
  // matter.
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
  // A file that is up to date is still handed to the host, only without the execute flag; the link
  // runs regardless.
  EXPECT_EQ(Handed(host_), (std::vector<std::string>{"fresh", "stale+", "missing+", "link+"}));
  EXPECT_EQ(host_.reports.size(), 3u);  // what did not run is not reported

  host_.prepared.clear();
  EXPECT_EQ(host_.record().buildAll("Debug", 1), 1);
  EXPECT_EQ(Handed(host_), (std::vector<std::string>{"fresh+", "stale+", "missing+", "link+"}));
}

TEST_F(BuildAllTest, AbortStopsBeforeTheNextFileAndSkipsTheLink) {
  for (const char* name : {"one", "two", "three"}) File(files_, name);
  const std::string started = dir_ / "started";
  // The tool creates the marker file first and then sleeps for 30 seconds, so once the file exists
  // the first command is certain to be running.
  host_.answer = [&](const Prepared&) {
    return test::ToolCommand("touch \"" + started + "\" sleep 30000");
  };
  std::atomic<int32_t> aborted{0};
  // Aborts from a second thread because buildAll blocks this one. If the marker never appears,
  // aborted stays 0 and the check after the join fails.
  std::thread aborter([&] {
    if (test::AwaitFile(started)) aborted = host_.record().abort();
  });
  // An aborted build also returns 1; that it was cut short shows in what was handed on and in the
  // exit code reported.
  EXPECT_EQ(host_.record().buildAll("Debug", 1), 1);
  aborter.join();
  EXPECT_NE(aborted.load(), 0);
  EXPECT_EQ(Handed(host_), std::vector<std::string>{"one+"});
  ASSERT_EQ(host_.reports.size(), 1u);
  EXPECT_NE(host_.reports[0].exitCode, 0u);

  // An Abort between builds does not stop the next one.
  EXPECT_EQ(host_.record().abort(), 0);
  // The recorder accumulates over builds, so it is emptied to count the second build alone, and
  // the sleeping command is replaced by an empty one.
  host_.prepared.clear();
  host_.answer = [](const Prepared&) { return std::string(); };
  EXPECT_EQ(host_.record().buildAll("Debug", 1), 1);
  EXPECT_EQ(Handed(host_), (std::vector<std::string>{"one+", "two+", "three+", "link+"}));
}

TEST_F(BuildAllTest, WalksAnyDepthWithoutTheStack) {
  ProjectNode* folder = files_;
  // A walk that recursed would need a stack frame for each of these 100000 levels. The chain is
  // added before "top", so "bottom" comes first in document order.
  for (int i = 0; i < 100000; ++i) folder = doc_.Add(folder, "Folder");
  File(folder, "bottom");
  File(files_, "top");
  EXPECT_EQ(host_.record().buildAll("Debug", 1), 1);
  EXPECT_EQ(Handed(host_), (std::vector<std::string>{"bottom+", "top+", "link+"}));
}

// BuildAll with jobs on real processes (the order of hooks, the failure
// limit and Abort on the fake runner are in job_scheduler_test.cpp): each
// File's command is the tool with the steps that steps_ gives for its
// RelativePath.
class ParallelBuild : public BuildAllTest {
 protected:
  void SetUp() override {
    // Must come first: it installs the answer with empty commands that is replaced below.
    BuildAllTest::SetUp();
    ASSERT_TRUE(ORLIXMAKE_OFFERS(host_.extension(), setBuildOptions));
    // The link's node has no RelativePath, so it takes the steps stored under "link". The map is
    // read when a command is prepared, which lets tests fill it after SetUp.
    host_.answer = [this](const Prepared& p) {
      const char* path = Attribute(p.node, "RelativePath");
      return test::ToolCommand(steps_[path ? path : "link"]);
    };
  }

  void Options(int32_t jobs, int32_t failureLimit) {
    ASSERT_EQ(host_.extension()->setBuildOptions(jobs, failureLimit), 1);
  }

  // The output of each report, in the order they came.
  std::vector<std::string> Reported() const {
    std::vector<std::string> outputs;
    for (const test::Report& r : host_.reports) outputs.push_back(r.output);
    return outputs;
  }

  std::map<std::string, std::string> steps_;
};

TEST_F(ParallelBuild, KeepsEveryHookOnTheCallersThread) {
  const char* names[] = {"a", "b", "c", "d", "e", "f"};
  for (const char* name : names) {
    File(files_, name);
    steps_[name] = std::string("say ") + name;
  }
  steps_["link"] = "say link";
  Options(4, 0);
  EXPECT_EQ(host_.record().buildAll("Debug", 1), 1);

  // Even with four jobs, files are prepared in document order; only the order of the reports is
  // open.
  EXPECT_EQ(Handed(host_), (std::vector<std::string>{"a+", "b+", "c+", "d+", "e+", "f+", "link+"}));
  for (const Prepared& p : host_.prepared) EXPECT_EQ(p.thread, std::this_thread::get_id());
  for (const test::Report& r : host_.reports) EXPECT_EQ(r.thread, std::this_thread::get_id());
  // Each report after its own PrepareCommand, whatever order the tools end
  // in; the link last.
  std::vector<std::string> reported = Reported();
  ASSERT_EQ(reported.size(), 7u);
  EXPECT_EQ(reported.back(), "link\n");
  // Recovers from each report which item it belongs to: "c\n" loses its newline, and 'c' - 'a' = 2
  // makes it "P2" in the host's call log; the link is item 6. A prepare call that is absent gives
  // the log's size as its position and so fails the comparison.
  for (size_t r = 0; r < host_.reports.size(); ++r) {
    const std::string name = reported[r].substr(0, reported[r].size() - 1);
    size_t prepared = std::find(host_.calls.begin(), host_.calls.end(),
                                "P" + std::to_string(name == "link" ? 6 : name[0] - 'a')) -
                      host_.calls.begin();
    size_t report = std::find(host_.calls.begin(), host_.calls.end(), "R" + std::to_string(r)) -
                    host_.calls.begin();
    EXPECT_LT(prepared, report) << name;
  }
  // Sorts all but the last entry, because the tools may end in any order while the link must stay
  // at the end.
  std::sort(reported.begin(), reported.end() - 1);
  EXPECT_EQ(reported,
            (std::vector<std::string>{"a\n", "b\n", "c\n", "d\n", "e\n", "f\n", "link\n"}));
}

TEST_F(ParallelBuild, AbortEndsEveryRunningTool) {
  const std::vector<std::string> names = {"one", "two", "three", "four"};
  for (const std::string& name : names) {
    File(files_, name);
    // Each tool prints its process id for the check at the end, creates a file of its own to show
    // that it runs, and then sleeps.
    steps_[name] = "pid touch \"" + (dir_ / name) + "\" sleep 30000";
  }
  Options(3, 0);
  std::atomic<int32_t> aborted{0};
  std::thread aborter([&] {
    // Waits for all three files, so that the abort meets three running tools. With three jobs the
    // fourth file has no free slot and must never be handed on.
    for (int i = 0; i < 3; ++i) {
      if (!test::AwaitFile(dir_ / names[i])) return;
    }
    aborted = host_.record().abort();
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(host_.record().buildAll("Debug", 1), 1);
  aborter.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));  // a hang guard
  EXPECT_NE(aborted.load(), 0);
  EXPECT_EQ(Handed(host_), (std::vector<std::string>{"one+", "two+", "three+"}));
  ASSERT_EQ(host_.reports.size(), 3u);
  // Every aborted tool is still reported, with a nonzero exit code, and its process must be gone
  // by the time buildAll returns. Output without a number would parse as 0, which the check on pid
  // catches.
  for (const test::Report& r : host_.reports) {
    EXPECT_NE(r.exitCode, 0u);
    uint32_t pid = static_cast<uint32_t>(std::strtoul(r.output.c_str(), nullptr, 10));
    EXPECT_NE(pid, 0u);
    EXPECT_FALSE(test::ProcessRunning(pid));
  }
}

TEST_F(ParallelBuild, AToolWhoseGrandchildHoldsItsOutputHoldsNoOtherTool) {
  // The grandchild keeps the output of "holds" until "quicker" has been
  // reported: a scheduler that waited for "holds" first would never get
  // there (until the grandchild gives up after a minute).
  const std::string released = dir_ / "released";
  for (const char* name : {"holds", "quick", "quicker"}) File(files_, name);
  steps_ = {{"holds", "spawnawait \"" + released + "\" say holds"},
            {"quick", "say quick"},
            {"quicker", "say quicker"},
            {"link", "say link"}};
  // The host's report hook runs while buildAll is still under way, so the file written here lets
  // the grandchild go in the middle of the build.
  host_.onReport = [&](const test::Report& r) {
    if (r.output == "quicker\n") test::WriteFile(released, "");
  };
  // "holds" occupies one of the two jobs, so "quick" and "quicker" pass through the other one
  // after the other, which fixes the order of their reports.
  Options(2, 0);
  EXPECT_EQ(host_.record().buildAll("Debug", 1), 1);
  std::vector<std::string> reported = Reported();
  ASSERT_EQ(reported.size(), 4u);
  EXPECT_EQ(reported[0], "quick\n");
  EXPECT_EQ(reported[1], "quicker\n");
  // Looks for the text instead of comparing the whole output, so anything else written to the same
  // pipe does not matter.
  EXPECT_NE(reported[2].find("holds\n"), std::string::npos);
  EXPECT_EQ(reported[3], "link\n");
}

}  // namespace
}  // namespace orlix
