// make's jobserver as the library takes tokens from it, on either system:
// the runner's wait watches it beside the tools, a build runs no more tools
// than its tokens and one and gives every token back, and a build that
// waits for a token still ends on Abort.
#include "runner/job_server.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "boundary/project_node.h"
#include "host/document.h"
#include "runner/single_cmder.h"
#include "tests/support/recording_host.h"
#include "tests/support/test_support.h"

namespace orlix {
namespace {

TEST(JobServer, AWaitForToolsEndsWhenATokenComes) {
  test::TestJobServer server(0);
  std::unique_ptr<JobServer> tokens = JobServer::Open(server.auth());
  ASSERT_NE(tokens, nullptr);
  EXPECT_FALSE(tokens->TryTake());
  CSingleCmder runner;
  CSingleCmder* running = &runner;
  runner.Start(test::ToolCommand("sleep 60000").c_str(), nullptr, nullptr);
  server.Add(1);
  CSingleCmder::WaitForAny(&running, 1, -1, tokens.get());
  EXPECT_FALSE(runner.Done());  // it was the token that ended the wait
  // The wait only learnt of it; the token is there to take, and goes back.
  EXPECT_TRUE(tokens->TryTake());
  EXPECT_EQ(server.Tokens(), 0);
  tokens->Give();
  EXPECT_EQ(server.Tokens(), 1);
  runner.Terminate();
  while (!runner.Done()) CSingleCmder::WaitForAny(&running, 1, -1);
}

// A project of Files whose tools mark when they start and end, built
// through the library with a jobserver of the suite's own.
class JobServerBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    const test::Project project = test::AddProject(doc_);
    root_ = project.root;
    files_ = project.files;
    test::MakeDirectory(dir_ / "Debug");
    test::SettingsTexts texts;
    texts.projectDir = dir_.path();
    ASSERT_EQ(host_.Setup(texts, root_), 1);
    host_.answer = [this](const test::Prepared& p) {
      auto command = commands_.find(p.node);
      return command != commands_.end() ? command->second : test::ToolCommand("say linked");
    };
  }

  void AddFile(const std::string& command) {
    const std::string name = "f" + std::to_string(commands_.size());
    commands_[test::AddFile(doc_, files_, name + ".c", name + ".o")] = command;
  }
  // A tool that runs a while, marking its start and end.
  std::string Marked() const {
    return test::ToolCommand("started " + stamps_ + " sleep 100 ended " + stamps_);
  }
  OrlixOutcome Build(int32_t jobs) {
    EXPECT_EQ(extension()->setBuildOptions(jobs, 0), 1);
    host_.record().buildAll("Debug", 1);
    OrlixOutcome outcome = {};
    extension()->lastOutcome(&outcome);
    return outcome;
  }
  const OrlixExtension* extension() { return host_.extension(); }

  test::TempDir dir_;
  const std::string stamps_ = dir_ / "stamps";
  test::LoadedLibrary library_;
  test::RecordingHost host_{library_.entry()};
  Document doc_;
  ProjectNode* root_ = nullptr;
  ProjectNode* files_ = nullptr;
  std::map<const ProjectNode*, std::string> commands_;
};

TEST_F(JobServerBuild, NeverMoreToolsThanItsTokensAndOne) {
  for (int i = 0; i < 8; ++i) AddFile(Marked());
  for (int tokens : {0, 2}) {
    SCOPED_TRACE(tokens);
    test::WriteFile(stamps_, "");
    test::TestJobServer server(tokens);
    ASSERT_EQ(extension()->setJobServer(server.auth().c_str()), 1);
    const OrlixOutcome outcome = Build(6);
    EXPECT_EQ(outcome.state, ORLIXMAKE_OUTCOME_FINISHED);
    EXPECT_EQ(outcome.ran, 9);
    EXPECT_EQ(outcome.failed, 0);
    EXPECT_LE(test::MostAtOnce(stamps_), tokens + 1);
    EXPECT_GE(test::MostAtOnce(stamps_), 1);
    EXPECT_EQ(server.Tokens(), tokens);  // every one given back
  }
  EXPECT_EQ(extension()->setJobServer(nullptr), 1);
}

TEST_F(JobServerBuild, AbortEndsABuildThatWaitsForAToken) {
  // The jobserver hands out nothing: the first tool runs on the host's own
  // slot, and the second waits for a token until Abort.
  const std::string started = dir_ / "started";
  AddFile(test::ToolCommand("touch " + started + " sleep 60000"));
  AddFile(test::ToolCommand("say second"));
  test::TestJobServer server(0);
  ASSERT_EQ(extension()->setJobServer(server.auth().c_str()), 1);
  std::thread user([&] {
    if (test::AwaitFile(started)) host_.record().abort();
  });
  const OrlixOutcome outcome = Build(4);
  user.join();
  EXPECT_EQ(outcome.state, ORLIXMAKE_OUTCOME_ABORTED);
  EXPECT_EQ(outcome.ran, 1);
  ASSERT_EQ(host_.reports.size(), 1u);
  EXPECT_EQ(host_.reports[0].exitCode, CSingleCmder::kTerminatedExitCode);
  EXPECT_EQ(server.Tokens(), 0);
}

TEST_F(JobServerBuild, RefusedWhereThereIsNoneAndWhileABuildRuns) {
  test::TestJobServer server(1);
  EXPECT_EQ(extension()->setJobServer(server.MissingAuth().c_str()), 0);
  EXPECT_EQ(extension()->setJobServer(server.auth().c_str()), 1);
  int32_t fromHook = -1;
  AddFile(test::ToolCommand("say one"));
  host_.answer = [&](const test::Prepared&) {
    fromHook = extension()->setJobServer(nullptr);
    return test::ToolCommand("say one");
  };
  Build(2);
  EXPECT_EQ(fromHook, 0);
  EXPECT_EQ(extension()->setJobServer(""), 1);
}

}  // namespace
}  // namespace orlix
