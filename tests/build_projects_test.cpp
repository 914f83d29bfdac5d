// Several projects in one run, on the fake runner: one pool of slots, links
// that wait for the links they need, failures that hold back only what
// depends on them, every step decided first, each project's paths against
// its own directory.
#include "driver/build_projects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/support/workspace_harness.h"

namespace orlix {
namespace {

using Entries = std::vector<std::string>;

TEST(BuildProjects, CompilesShareTheSlotsAndALinkWaitsForTheLinksItNeeds) {
  test::WorkspaceHarness ws;
  const size_t lib = ws.AddProject("lib", {}, {"l1", "l2"});
  ws.AddProject("app", {lib}, {"a1", "a2"});
  ws.AddProject("tool", {}, {"t1"});
  ws.options.jobs = 2;
  const OrlixOutcome outcome = ws.Build();
  // app's compiles go on while lib links; app links once lib's link has
  // ended; a link that may go takes the next free slot before a compile.
  EXPECT_EQ(ws.journal,
            (Entries{"P lib/l1+", "P lib/l2+", "R lib/l1", "P app/a1+", "R lib/l2", "P link lib+",
                     "R app/a1", "P app/a2+", "R link lib", "P tool/t1+", "R app/a2", "P link app+",
                     "R tool/t1", "P link tool+", "R link app", "R link tool"}));
  EXPECT_EQ(ws.runner.mostAtOnce, 2u);
  EXPECT_EQ(ws.answer, 1);
  EXPECT_EQ(outcome.state, ORLIXMAKE_OUTCOME_FINISHED);
  EXPECT_EQ(outcome.ran, 8);
  EXPECT_EQ(outcome.linked, 3);
}

// While the links wait for compiles and nothing waits for a slot, the run
// waits for a tool to end: a wait that watched the tokens there, which
// nothing takes, would end at once again and again.
TEST(BuildProjects, AWaitForRunningToolsDoesNotSpinOnTokensNothingTakes) {
  test::WorkspaceHarness ws;
  const size_t lib = ws.AddProject("lib", {}, {"l1", "l2"});
  ws.AddProject("app", {lib}, {"a1"});
  ws.options.jobs = 4;
  test::FakeTokens tokens;
  tokens.free = 3;
  ws.tokens = &tokens;
  const OrlixOutcome outcome = ws.Build();
  EXPECT_FALSE(ws.runner.spun);
  EXPECT_EQ(outcome.state, ORLIXMAKE_OUTCOME_FINISHED);
  EXPECT_EQ(outcome.ran, 5);
  EXPECT_EQ(tokens.held, 0);
  EXPECT_EQ(tokens.free, 3);
}

TEST(BuildProjects, AFailedProjectHoldsBackOnlyTheLinksThatDependOnIt) {
  // lib <- mid <- app, and other beside them.
  struct Case {
    const char* name;
    const char* fails;
    int32_t jobs;
    int32_t limit;
    Entries links;  // the links handed on
    size_t compiles;
    int32_t state;
  } cases[] = {
      {"a compile of lib fails",
       "lib/l1",
       1,
       0,
       {"P link lib+", "P link other+"},
       4,
       ORLIXMAKE_OUTCOME_FINISHED},
      {"the same with jobs",
       "lib/l1",
       3,
       0,
       {"P link lib+", "P link other+"},
       4,
       ORLIXMAKE_OUTCOME_FINISHED},
      {"lib's link fails",
       "link lib",
       3,
       0,
       {"P link lib+", "P link other+"},
       4,
       ORLIXMAKE_OUTCOME_FINISHED},
      {"mid's compile fails",
       "mid/m1",
       3,
       0,
       {"P link lib+", "P link mid+", "P link other+"},
       4,
       ORLIXMAKE_OUTCOME_FINISHED},
      {"below the limit",
       "mid/m1",
       3,
       2,
       {"P link lib+", "P link mid+", "P link other+"},
       4,
       ORLIXMAKE_OUTCOME_FINISHED},
      {"the limit stops every project", "lib/l1", 1, 1, {}, 1, ORLIXMAKE_OUTCOME_STOPPED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WorkspaceHarness ws;
    const size_t lib = ws.AddProject("lib", {}, {"l1"});
    const size_t mid = ws.AddProject("mid", {lib}, {"m1"});
    ws.AddProject("app", {mid}, {"a1"});
    ws.AddProject("other", {}, {"o1"});
    ws.runner.outcomes[c.fails].exitCode = 1;
    ws.options.jobs = c.jobs;
    ws.options.failureLimit = c.limit;
    const OrlixOutcome outcome = ws.Build();
    Entries links = ws.Entries("P link");
    std::sort(links.begin(), links.end());
    EXPECT_EQ(links, c.links);
    EXPECT_EQ(ws.Entries("P ").size() - links.size(), c.compiles);
    // Every step that was handed on to run was reported.
    EXPECT_EQ(ws.Entries("R ").size(), ws.Entries("P ").size());
    EXPECT_EQ(outcome.state, c.state);
    EXPECT_EQ(outcome.failed, 1);
  }
}

TEST(BuildProjects, EveryStepIsDecidedBeforeTheFirstIsHandedOn) {
  // app comes first but depends on lib: the Files are judged in the
  // builds' order, the links lib's first. lib's stale File makes its link
  // run, and so app's, whose own File is current.
  test::WorkspaceHarness ws;
  const size_t app = ws.AddProject("app", {1}, {"a1"});
  const size_t lib = ws.AddProject("lib", {}, {"l1"});
  ws.disk.Write("a1", "");
  ws.disk.Write(test::NativePath("Debug/a1.o"), "");
  ws.disk.Write(test::NativePath("Debug/l1.o"), "");
  ws.disk.Write("l1", "");
  ws.projects[app]->judges = true;
  ws.projects[lib]->judges = true;
  ws.Build(0);
  ASSERT_GE(ws.journal.size(), 4u);
  EXPECT_EQ(Entries(ws.journal.begin(), ws.journal.begin() + 4),
            (Entries{"J app/a1", "J lib/l1*", "J link lib*", "J link app*"}));
  EXPECT_EQ(ws.Entries("J ").size(), 4u);
  EXPECT_EQ(ws.Entries("P "), (Entries{"P app/a1", "P lib/l1+", "P link lib+", "P link app+"}));
}

TEST(BuildProjects, LinksAreOrderedAfterWhatTheyWaitForAndACycleIsRefused) {
  struct Case {
    const char* name;
    std::vector<std::vector<size_t>> dependencies;
    bool ordered;
    std::vector<size_t> order;
  } cases[] = {
      {"none", {{}, {}, {}}, true, {0, 1, 2}},
      {"a chain backwards", {{2}, {}, {1}}, true, {1, 2, 0}},
      {"one shared", {{1}, {}, {1}}, true, {1, 0, 2}},
      {"named twice", {{1, 1}, {}}, true, {1, 0}},
      {"itself", {{}, {1}}, false, {}},
      {"a cycle of three", {{1}, {2}, {0}}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WorkspaceHarness ws;
    for (size_t i = 0; i < c.dependencies.size(); ++i)
      ws.AddProject("p" + std::to_string(i), c.dependencies[i], {"f"});
    std::vector<ProjectBuild> builds;
    for (const auto& project : ws.projects)
      builds.push_back(ProjectBuild{DriverContext{}, "Debug", 0, project->dependencies, ""});
    std::vector<size_t> order;
    EXPECT_EQ(LinkOrder(builds, &order), c.ordered);
    if (c.ordered) {
      EXPECT_EQ(order, c.order);
    }
    // A cycle is refused before any hook.
    ws.Build();
    EXPECT_EQ(ws.answer, c.ordered ? 1 : 0);
    EXPECT_EQ(ws.journal.empty(), !c.ordered);
  }
}

TEST(BuildProjects, EachProjectResolvesAgainstItsDirectoryAndASharedHeaderIsReadOnce) {
  // Both projects have "src/x.c"; each is its own, in its own directory,
  // and both include one header that lies beside them. Files below the
  // current directory are named from it.
  test::WorkspaceHarness ws;
  const size_t lib = ws.AddProject("lib");
  const size_t app = ws.AddProject("app");
  ws.projects[lib]->directory = test::CurrentDir() + test::NativePath("/ws/lib");
  ws.projects[app]->directory = test::CurrentDir() + test::NativePath("/ws/app");
  ws.AddFile(lib, "src/x.c");
  ws.AddFile(app, "src/x.c");
  const auto write = [&](const char* path, const char* text) {
    ws.disk.Write(test::NativePath(path), text);
  };
  write("ws/include/h.h", "");
  write("ws/lib/src/x.c", "#include \"../../include/h.h\"\n");
  write("ws/lib/Debug/src/x.c.o", "");
  write("ws/app/Debug/src/x.c.o", "");
  write("ws/app/src/x.c", "#include \"../../include/h.h\"\n");
  ws.Build(0);
  // lib's link may go as soon as its one compile was handed on.
  EXPECT_EQ(ws.Entries("P "),
            (Entries{"P lib/src/x.c", "P link lib+", "P app/src/x.c+", "P link app+"}));
  EXPECT_EQ(ws.disk.reads, 3u);  // each source, and the header once
}

TEST(BuildProjects, AbortStopsEveryProject) {
  test::WorkspaceHarness ws;
  const size_t lib = ws.AddProject("lib", {}, {"l1", "l2"});
  ws.AddProject("app", {lib}, {"a1"});
  ws.options.jobs = 2;
  ws.onEntry = [&](const std::string& entry) {
    if (entry == "R lib/l1") ws.Abort();
  };
  const OrlixOutcome outcome = ws.Build();
  EXPECT_EQ(ws.journal, (Entries{"P lib/l1+", "P lib/l2+", "R lib/l1", "R lib/l2"}));
  EXPECT_EQ(outcome.state, ORLIXMAKE_OUTCOME_ABORTED);
}

TEST(BuildProjects, FiveHundredProjectsInAChain) {
  // Each depends on the next: the last links first, then each in turn.
  constexpr size_t kProjects = 500;
  test::WorkspaceHarness ws;
  for (size_t i = 0; i < kProjects; ++i) {
    std::vector<size_t> next;
    if (i + 1 < kProjects) next.push_back(i + 1);
    ws.AddProject("p" + std::to_string(i), next, {"f"});
  }
  ws.options.jobs = 8;
  const OrlixOutcome outcome = ws.Build();
  Entries links;
  for (size_t i = kProjects; i-- > 0;) links.push_back("P link p" + std::to_string(i) + "+");
  EXPECT_EQ(ws.Entries("P link"), links);
  EXPECT_EQ(ws.Entries("P p").front(), "P p0/f+");
  EXPECT_EQ(outcome.ran, static_cast<int32_t>(2 * kProjects));
  EXPECT_EQ(outcome.linked, static_cast<int32_t>(kProjects));
}

}  // namespace
}  // namespace orlix
