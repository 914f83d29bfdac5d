// CompileFile, the tool step and Abort, through the loaded library and a
// recording host.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "commands/compose.h"
#include "host/document.h"
#include "platform/os.h"
#include "runner/single_cmder.h"
#include "tests/support/recording_host.h"
#include "tests/support/test_support.h"

namespace orlix {
namespace {

using test::Prepared;
using test::RecordingHost;
using test::ToolCommand;

// Fixture for tests that call the loaded library through a recording host's record. SetUp builds a
// small project in memory and two real directories, and each test then makes its own host, hands
// it texts_ and root_ in Setup, and calls compileFile. What the library asked the host to prepare
// and what it reported are compared with the expected command, output and exit code. The current
// directory belongs to the whole process, so it is saved first and put back last.
class CompileFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = test::CurrentDir();
    root_ = doc_.Add(nullptr, "OrlixProject");
    ProjectNode* files = doc_.Add(root_, "Files");
    file_ = AddFile(files, "File", "1");
    asm_ = AddFile(files, "File", "2");
    // Differs from file_ in the case of its name alone, so a test can tell an exact name match
    // from a loose one.
    lower_ = AddFile(files, "file", "1");
    ProjectNode* configuration = doc_.Add(doc_.Add(root_, "Configurations"), "Configuration");
    doc_.SetAttribute(configuration, "Name", "Debug");
    // Debug is the one configuration the project has; asking for any other name finds no
    // parameters.
    doc_.SetAttribute(configuration, "CParam", "say composed");

    test::MakeDirectory(dir_ / "proj");
    test::MakeDirectory(dir_ / "Debug");
    texts_.projectDir = dir_ / "proj";  // compiles from dir_/Debug, runs tools in dir_/proj
    texts_.compilerPath = ToolCommand("warn tool");
    texts_.altCompilerPath = ToolCommand("warn alt");
  }
  // Runs before the members are destroyed, so the process has left dir_ by the time the temporary
  // directory goes away.
  void TearDown() override { test::ChangeDir(saved_); }

  ProjectNode* AddFile(ProjectNode* parent, const char* name, const char* type) {
    ProjectNode* file = doc_.Add(parent, name);
    doc_.SetAttribute(file, "FileType", type);
    doc_.SetAttribute(file, "RelativePath", "a.c");
    doc_.SetAttribute(file, "Output", "a.o");
    return file;
  }

  // Gives the directory as the system itself spells it once entered, which may differ from the
  // path used to get there, through a symbolic link for example. The directory must exist; the
  // caller's current directory is put back.
  std::string RealPath(const std::string& dir) {
    std::string here = test::CurrentDir();
    test::ChangeDir(dir);
    std::string real = test::CurrentDir();
    test::ChangeDir(here);
    return real;
  }

  test::LoadedLibrary library_;
  test::TempDir dir_;
  Document doc_;
  ProjectNode* root_;
  ProjectNode* file_;
  ProjectNode* asm_;
  ProjectNode* lower_;
  test::SettingsTexts texts_;
  std::string saved_;
};

TEST_F(CompileFileTest, RunsTheComposedCommandFromTheConfigurationDirectory) {
  RecordingHost host(library_.entry());
  ASSERT_EQ(host.Setup(texts_, root_), 1);
  std::string seenDir;
  // Called while compileFile runs, so seenDir is the directory the library composes in. The added
  // "cwd" makes the tool print its own directory, which is a different one.
  host.answer = [&](const Prepared& p) {
    seenDir = test::CurrentDir();
    return p.command + " cwd";
  };
  EXPECT_EQ(host.record().compileFile("Debug", file_), 1);

  ASSERT_EQ(host.prepared.size(), 1u);
  // The compiler path, a space, then the configuration's CParam.
  EXPECT_EQ(host.prepared[0].command, ToolCommand("warn tool") + " say composed");
  EXPECT_EQ(host.prepared[0].configuration, "Debug");
  EXPECT_EQ(host.prepared[0].node, file_);
  EXPECT_EQ(host.prepared[0].execute, 1);
  EXPECT_EQ(seenDir, RealPath(dir_ / "Debug"));

  ASSERT_EQ(host.reports.size(), 1u);
  const test::Report& r = host.reports[0];
  EXPECT_EQ(r.output, "tool\ncomposed\n" + RealPath(dir_ / "proj") + "\n");
  EXPECT_EQ(r.length, static_cast<int32_t>(r.output.size()));
  EXPECT_NE(r.processId, 0u);
  EXPECT_EQ(r.exitCode, 0u);
  EXPECT_EQ(test::CurrentDir(), saved_);
}

TEST_F(CompileFileTest, ReportsWhatTheHostsCommandDid) {
  RecordingHost host(library_.entry());
  ASSERT_EQ(host.Setup(texts_, root_), 1);
  host.answer = [](const Prepared&) { return ToolCommand("say replaced exit 3"); };
  // The result is 1 although the tool exits with 3: the tool's failure shows in the report, not in
  // the return value.
  EXPECT_EQ(host.record().compileFile("Debug", file_), 1);
  ASSERT_EQ(host.reports.size(), 1u);
  EXPECT_EQ(host.reports[0].output, "replaced\n");
  EXPECT_EQ(host.reports[0].exitCode, 3u);

  // An empty answer with execute set is a failed start, never a success.
  host.answer = [](const Prepared&) { return std::string(); };
  EXPECT_EQ(host.record().compileFile("Debug", file_), 1);
  ASSERT_EQ(host.reports.size(), 2u);
  EXPECT_EQ(host.reports[1].output, "");
  EXPECT_EQ(host.reports[1].length, 0);
  EXPECT_EQ(host.reports[1].processId, 0u);
  EXPECT_NE(host.reports[1].exitCode, 0u);
}

// A host that writes its own buffer into the record it was given and
// returns that record: the library runs what the record holds and frees only
// its own buffer (the sanitizer run would see a bad free or a leak).
char hostBuffer[256];
// The text sits in a buffer of static storage because the library reads it after this function has
// returned.
HostString* ORLIXMAKE_CALL RewritingPrepare(HostString* command, const char*, const ProjectNode*,
                                            int32_t) {
  std::string text = ToolCommand("say rewritten");
  text.copy(hostBuffer, sizeof hostBuffer - 1);
  // std::string::copy writes no terminator, so it is added here.
  hostBuffer[text.size()] = '\0';
  *command = HostString{hostBuffer, sizeof hostBuffer, static_cast<uint32_t>(text.size())};
  return command;
}

TEST_F(CompileFileTest, AHostMayRewriteTheRecordItWasGiven) {
  RecordingHost host(library_.entry());
  ASSERT_EQ(host.Setup(texts_, root_), 1);
  host.record().prepareCommand = RewritingPrepare;
  EXPECT_EQ(host.record().compileFile("Debug", file_), 1);
  ASSERT_EQ(host.reports.size(), 1u);
  EXPECT_EQ(host.reports[0].output, "rewritten\n");
}

TEST_F(CompileFileTest, AnswersForNodesItDoesNotCompile) {
  RecordingHost host(library_.entry());
  ASSERT_EQ(host.Setup(texts_, root_), 1);
  // A node of another name is answered with 1 and a file of the wrong type with 0, yet neither
  // reaches the host: nothing is prepared or reported.
  EXPECT_EQ(host.record().compileFile("Debug", lower_), 1);  // not exactly "File"
  EXPECT_EQ(host.record().compileFile("Debug", asm_), 0);    // FileType 2
  EXPECT_EQ(host.record().compileFile(nullptr, file_), 0);
  EXPECT_EQ(host.record().compileFile("Debug", nullptr), 0);
  EXPECT_TRUE(host.prepared.empty());
  EXPECT_TRUE(host.reports.empty());
  EXPECT_EQ(test::CurrentDir(), saved_);
}

TEST_F(CompileFileTest, HandsOnTheMessageWhenParametersAreMissing) {
  RecordingHost host(library_.entry());
  ASSERT_EQ(host.Setup(texts_, root_), 1);
  // With no such configuration, the message takes the place of the command: the host sees it in
  // prepareCommand, and running it then gives a failing report.
  EXPECT_EQ(host.record().compileFile("Release", file_), 1);
  ASSERT_EQ(host.prepared.size(), 1u);
  EXPECT_EQ(host.prepared[0].command, kMissingParameter);
  ASSERT_EQ(host.reports.size(), 1u);
  EXPECT_NE(host.reports[0].exitCode, 0u);  // not a command that runs
  EXPECT_EQ(test::CurrentDir(), saved_);
}

TEST_F(CompileFileTest, RestoresALongCurrentDirectory) {
  // Deeper than any fixed 260-byte buffer would hold.
  std::string deep = dir_.path();
  while (deep.size() < 400) deep += std::string(40, 'd') + os::kDirSeparator;
  // Each component is 40 letters, so the path is long as a whole while every added name stays
  // short.
  test::MakeDirectory(deep);
  try {
    test::ChangeDir(deep);
  } catch (const std::exception&) {
    GTEST_SKIP() << "this system keeps no current directory that long";
  }
  // Read back instead of using deep, since the system may spell the same directory differently.
  std::string before = test::CurrentDir();
  RecordingHost host(library_.entry());
  ASSERT_EQ(host.Setup(texts_, root_), 1);
  EXPECT_EQ(host.record().compileFile("Debug", file_), 1);
  EXPECT_EQ(test::CurrentDir(), before);
}

TEST_F(CompileFileTest, AbortEndsTheToolAndCompileFileReturns) {
  RecordingHost host(library_.entry());
  ASSERT_EQ(host.Setup(texts_, root_), 1);
  EXPECT_EQ(host.record().abort(), 0);  // nothing runs

  const std::string started = dir_ / "started";
  host.answer = [&](const Prepared&) {
    // The order matters: the text is printed before the file appears, so an abort triggered by the
    // file still finds "started" in the output. The sleep then keeps the tool alive to be ended.
    return ToolCommand("say started touch \"" + started + "\" sleep 30000");
  };
  std::atomic<int32_t> aborted{-1};
  // compileFile blocks this thread until the tool ends, so the abort has to come from another.
  // Waiting for the file makes sure that the tool is running; an abort before that would find
  // nothing to end and return 0, as above.
  std::thread aborter([&] {
    if (test::AwaitFile(started)) aborted = host.record().abort();
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(host.record().compileFile("Debug", file_), 1);
  auto took = std::chrono::steady_clock::now() - start;
  // The thread uses host, started and aborted by reference, so it must finish before they are read
  // or go out of scope.
  aborter.join();

  EXPECT_NE(aborted.load(), 0);
  EXPECT_LT(took, std::chrono::seconds(20));  // a hang guard: the tool sleeps 30 s
  ASSERT_EQ(host.reports.size(), 1u);
  EXPECT_EQ(host.reports[0].output, "started\n");
  EXPECT_EQ(host.reports[0].exitCode, CSingleCmder::kTerminatedExitCode);
  EXPECT_NE(host.reports[0].exitCode, 0u);
  EXPECT_EQ(test::CurrentDir(), saved_);
  // The host learns that it was ended, not finished.
  OrlixOutcome outcome = {};
  ASSERT_EQ(host.extension()->lastOutcome(&outcome), 1);
  EXPECT_EQ(outcome.state, ORLIXMAKE_OUTCOME_ABORTED);
  // An ended tool counts both as run and as failed; the state is what tells it from an ordinary
  // failure.
  EXPECT_EQ(outcome.ran, 1);
  EXPECT_EQ(outcome.failed, 1);
}

}  // namespace
}  // namespace orlix
