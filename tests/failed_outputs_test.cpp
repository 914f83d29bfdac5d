// What a failed or ended tool leaves of its output is never taken for a
// good one: on the fake runner over a disk in memory, every way a tool can
// end; then through the loaded library with the test tool, on real files.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "depend/out_of_date.h"
#include "host/document.h"
#include "platform/os.h"
#include "tests/support/driver_harness.h"
#include "tests/support/recording_host.h"
#include "tests/support/test_support.h"

namespace orlix {
namespace {

using test::Prepared;

TEST(FailedOutputs, WhatTheToolChangedGoesWhenItDoesNotSucceed) {
  enum Ending { kSucceeds, kFails, kAborted, kOutlivesItsWait };
  struct Case {
    const char* name;
    bool goodBefore;  // a good object is there before the tool starts
    bool writes;      // the tool writes "half" into it
    Ending ending;
    bool removalOn;
    const char* after;  // what is left: "" for nothing
  } cases[] = {
      {"a failing tool that wrote half", true, true, kFails, true, ""},
      {"a failing tool that made it", false, true, kFails, true, ""},
      {"a failing tool that did not touch it", true, false, kFails, true, "good"},
      {"a tool that succeeded", true, true, kSucceeds, true, "half"},
      {"a tool that Abort ended", true, true, kAborted, true, ""},
      {"a tool that outlived its wait", true, true, kOutlivesItsWait, true, ""},
      {"removal turned off", true, true, kFails, false, "half"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::DriverHarness harness;
    const std::string object = harness.ObjectOf(harness.AddFile("a"));
    if (c.goodBefore) harness.disk.Write(object, "good");
    harness.options.removeFailedOutputs = c.removalOn;
    test::FakeRunner::Outcome& outcome = harness.runner.outcomes["a"];
    outcome.exitCode = c.ending == kFails ? 1 : 0;
    outcome.abandoned = c.ending == kOutlivesItsWait;
    harness.runner.onStart = [&](const std::string& command) {
      if (command != "a") return;
      if (c.writes) harness.disk.Write(object, "half");
      if (c.ending == kAborted) harness.Abort();
    };
    // Gone before the host hears of the tool, unless it may still write.
    std::vector<bool> thereAtReport;
    harness.host.onReport = [&](const test::Report&) {
      thereAtReport.push_back(harness.disk.Has(object));
    };
    harness.Build();
    ASSERT_FALSE(thereAtReport.empty());
    EXPECT_EQ(thereAtReport[0], *c.after != '\0' || c.ending == kOutlivesItsWait);
    EXPECT_EQ(harness.disk.Has(object) ? harness.disk.Contents(object) : "", c.after);
    EXPECT_TRUE(harness.messages.empty());
  }
}

TEST(FailedOutputs, AFailedLinkLeavesNoProgram) {
  test::DriverHarness harness;
  harness.AddFile("a");
  harness.runner.outcomes["ld -o app"].exitCode = 1;
  harness.runner.onStart = [&](const std::string& command) {
    if (command == "ld -o app") harness.disk.Write("app", "half");
  };
  harness.disk.Write("other", "kept");
  harness.Build();
  EXPECT_FALSE(harness.disk.Has("app"));
  EXPECT_TRUE(harness.disk.Has("other"));
}

TEST(FailedOutputs, WhatCannotBeRemovedIsOutOfDateUntilItIsWrittenAgain) {
  test::DriverHarness harness;
  const ProjectNode* file = harness.AddFile("a");
  const std::string object = harness.ObjectOf(file);
  harness.disk.Write("a", "int a;");
  harness.disk.Write(object, "good");
  Reason reason;
  ASSERT_EQ(harness.Decide(file, &reason), 0);

  harness.disk.removeError = 13;
  harness.runner.outcomes["a"].exitCode = 1;
  harness.runner.onStart = [&](const std::string& command) {
    if (command == "a") harness.disk.Write(object, "half");
  };
  harness.Build();
  EXPECT_EQ(harness.disk.Contents(object), "half");
  ASSERT_EQ(harness.messages.size(), 1u);
  EXPECT_EQ(harness.messages[0].kind, DependencyMessage::kNotRemoved);
  EXPECT_EQ(harness.messages[0].file, object);
  EXPECT_EQ(harness.messages[0].number, 13);
  // Newer than its source, and still not current.
  EXPECT_EQ(harness.Decide(file, &reason), 1);
  EXPECT_EQ(reason.kind, Reason::kUntrusted);
  EXPECT_EQ(reason.path, object);

  harness.disk.Write(object, "whole");  // rebuilt
  EXPECT_EQ(harness.Decide(file, &reason), 0);
  EXPECT_EQ(reason.kind, Reason::kCurrent);
}

// A message hook that keeps the files it is told could not be removed.
void ORLIXMAKE_CALL KeepNotRemoved(void* files, int32_t kind, const char* file, const char*,
                                   int32_t number) {
  if (kind == ORLIXMAKE_MESSAGE_NOT_REMOVED && number != 0)
    static_cast<std::vector<std::string>*>(files)->push_back(file);
}

// Through the library: one File, "a.c" into "Debug/a.o", and a link whose
// command the test chooses, run by the test tool in the project directory.
class FailedOutputsOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    const test::Project project = test::AddProject(doc_);
    root_ = project.root;
    file_ = test::AddFile(doc_, project.files, "a.c", "a.o");
    test::SettingsTexts texts;
    texts.projectDir = dir_.path();
    ASSERT_EQ(host_.Setup(texts, root_), 1);
    test::MakeDirectory("Debug");
    test::WriteFile("a.c", "int a;\n");
    test::SetModificationTime("a.c", 1000000000, 0);
    host_.answer = [this](const Prepared& p) {
      return test::ToolCommand(p.node == root_ ? link_ : compile_);
    };
  }

  // BuildAll with an Abort once the tool has created the file "started".
  void BuildAndAbort() {
    std::thread aborter([this] {
      if (test::AwaitFile(dir_ / "started")) host_.record().abort();
    });
    host_.record().buildAll("Debug", 0);
    aborter.join();
  }

  // The next build compiles the File, links, and leaves a whole object and
  // program.
  void ExpectTheNextBuildIsGood() {
    compile_ = "whole " + object_;
    link_ = "whole app -o app";
    host_.prepared.clear();
    ASSERT_EQ(host_.record().buildAll("Debug", 0), 1);
    EXPECT_EQ(test::Handed(host_), (std::vector<std::string>{"a.c+", "link+"}));
    EXPECT_EQ(test::ReadFile(object_), "whole");
    EXPECT_EQ(test::ReadFile("app"), "whole");
  }

  test::TempDir dir_;
  test::InDirectory inDir_{dir_.path()};
  test::LoadedLibrary library_;
  test::RecordingHost host_{library_.entry()};
  Document doc_;
  ProjectNode* root_;
  ProjectNode* file_;
  const std::string object_ = test::NativePath("Debug/a.o");
  std::string compile_;
  std::string link_ = "whole app -o app";
};

TEST_F(FailedOutputsOnDisk, AnAbortDuringTheWriteLeavesNoObject) {
  compile_ = "half " + object_ + " touch started sleep 30000";
  BuildAndAbort();
  EXPECT_FALSE(test::Exists(object_));
  ExpectTheNextBuildIsGood();
}

TEST_F(FailedOutputsOnDisk, AFailingToolLeavesNoObjectAndAGoodOneAlone) {
  compile_ = "half " + object_ + " exit 1";
  host_.record().buildAll("Debug", 0);
  EXPECT_FALSE(test::Exists(object_));
  ExpectTheNextBuildIsGood();

  // A tool that fails without touching the object leaves it byte for byte.
  compile_ = "exit 1";
  host_.record().buildAll("Debug", 1);
  EXPECT_EQ(test::ReadFile(object_), "whole");
}

TEST_F(FailedOutputsOnDisk, AHostThatRemovesOutputsItselfTurnsItOff) {
  ASSERT_TRUE(ORLIXMAKE_OFFERS(host_.extension(), setRemoveFailedOutputs));
  ASSERT_EQ(host_.extension()->setRemoveFailedOutputs(0), 1);
  compile_ = "half " + object_ + " exit 1";
  host_.record().buildAll("Debug", 0);
  EXPECT_EQ(test::ReadFile(object_), "half");
  ASSERT_EQ(host_.extension()->setRemoveFailedOutputs(1), 1);
  host_.record().buildAll("Debug", 1);
  EXPECT_FALSE(test::Exists(object_));
}

TEST_F(FailedOutputsOnDisk, AToolPastItsWaitLeavesNoObject) {
  if (test::UnderWine())
    GTEST_SKIP() << "the output of a windowless child closes only when it ends under Wine";
  compile_ = "half " + object_ + " close sleep 30000";
  host_.record().buildAll("Debug", 0);
  ASSERT_EQ(host_.reports.size(), 2u);
  EXPECT_EQ(host_.reports[0].exitCode, 259u);
  EXPECT_FALSE(test::Exists(object_));
  ExpectTheNextBuildIsGood();
}

TEST_F(FailedOutputsOnDisk, AFailedLinkLeavesNoProgram) {
  compile_ = "whole " + object_;
  link_ = "half app exit 1 -o app";
  host_.record().buildAll("Debug", 0);
  EXPECT_FALSE(test::Exists("app"));
  link_ = "whole app -o app";
  host_.record().buildAll("Debug", 0);
  EXPECT_EQ(test::ReadFile("app"), "whole");
}

TEST_F(FailedOutputsOnDisk, AnAbortedCompileFileLeavesNoObject) {
  compile_ = "half " + object_ + " touch started sleep 30000";
  std::thread aborter([this] {
    if (test::AwaitFile(dir_ / "started")) host_.record().abort();
  });
  EXPECT_EQ(host_.record().compileFile("Debug", file_), 1);
  aborter.join();
  EXPECT_FALSE(test::Exists(object_));
}

TEST_F(FailedOutputsOnDisk, AnObjectThatCannotBeRemovedIsOutOfDateUntilRebuilt) {
  compile_ = "half " + object_ + " touch started sleep 30000";
  bool blocked = false;
  std::atomic<bool> built{false};
  std::thread aborter([&] {
    if (!test::AwaitFile(dir_ / "started")) return;
    test::RemovalBlocker blocker(object_);
    blocked = blocker.holds();
    host_.record().abort();
    // Held until the build has tried to remove it.
    while (!built.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  std::vector<std::string> notRemoved;
  ASSERT_EQ(host_.extension()->setContextMessageHook(KeepNotRemoved, &notRemoved), 1);
  host_.record().buildAll("Debug", 0);
  built = true;
  aborter.join();
  if (!blocked) GTEST_SKIP() << "nothing keeps a file from being removed here (root)";
  EXPECT_EQ(notRemoved, std::vector<std::string>{object_});
  // Newer than its source, and still not current.
  ASSERT_EQ(test::ReadFile(object_), "half");
  EXPECT_EQ(host_.record().isOutOfDate("Debug", file_), 1);
  OrlixReason reason;
  EXPECT_EQ(host_.extension()->explain("Debug", file_, &reason), 1);
  EXPECT_EQ(reason.kind, ORLIXMAKE_REASON_UNTRUSTED);
  ExpectTheNextBuildIsGood();
  EXPECT_EQ(host_.record().isOutOfDate("Debug", file_), 0);
}

}  // namespace
}  // namespace orlix
