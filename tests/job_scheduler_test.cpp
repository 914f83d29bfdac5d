// BuildAll with jobs, on the fake runner: the order of the hooks, the
// failure limit and Abort, with each tool ending when the test says.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "boundary/project_node.h"
#include "runner/single_cmder.h"
#include "tests/support/driver_harness.h"

namespace orlix {
namespace {

using test::Handed;

class JobScheduling : public ::testing::Test {
 protected:
  void Files(const std::vector<std::string>& names) {
    for (const std::string& name : names) harness_.AddFile(name);
  }
  // The command of each report, in the order they came.
  std::vector<std::string> Reported() const {
    std::vector<std::string> commands;
    for (const test::Report& r : harness_.host.reports) commands.push_back(r.output);
    return commands;
  }
  void Outputs() {
    for (const char* command : {"a", "b", "c", "d", "e", "f", "ld -o app"})
      harness_.runner.outcomes[command].output = command;
  }

  test::DriverHarness harness_;
};

TEST_F(JobScheduling, HooksComeInWalkOrderAndReportsAsToolsEnd) {
  Files({"a", "b", "c", "d", "e", "f"});
  Outputs();
  harness_.options.jobs = 4;
  // The first Files end last.
  harness_.runner.endOrder = {"d", "e", "f", "c", "b", "a"};
  const OrlixOutcome outcome = harness_.Build();

  EXPECT_EQ(Handed(harness_.host),
            (std::vector<std::string>{"a+", "b+", "c+", "d+", "e+", "f+", "link+"}));
  // A File is prepared when a slot is free; each report follows its own
  // PrepareCommand; the link is prepared once every compile is reported.
  EXPECT_EQ(harness_.host.calls,
            (std::vector<std::string>{"P0", "P1", "P2", "P3", "R0", "P4", "R1", "P5", "R2", "R3",
                                      "R4", "R5", "P6", "R6"}));
  EXPECT_EQ(Reported(), (std::vector<std::string>{"d", "e", "f", "c", "b", "a", "ld -o app"}));
  EXPECT_EQ(harness_.runner.mostAtOnce, 4u);
  EXPECT_EQ(outcome.state, ORLIXMAKE_OUTCOME_FINISHED);
  EXPECT_EQ(outcome.ran, 7);
  EXPECT_EQ(outcome.linked, 1);
}

TEST_F(JobScheduling, StopsAtTheFailureLimit) {
  Files({"fails", "slow", "later", "last"});
  harness_.runner.outcomes["fails"].exitCode = 1;
  harness_.runner.endOrder = {"fails", "slow"};
  struct Case {
    const char* name;
    int32_t jobs;
    int32_t limit;
    std::vector<std::string> handed;
    int32_t state;
  } cases[] = {
      // The running one finishes and is reported; nothing new starts; no link.
      {"jobs 2, stop at the first", 2, 1, {"fails+", "slow+"}, ORLIXMAKE_OUTCOME_STOPPED},
      {"one at a time, stop at the first", 1, 1, {"fails+"}, ORLIXMAKE_OUTCOME_STOPPED},
      {"never stop",
       2,
       0,
       {"fails+", "slow+", "later+", "last+", "link+"},
       ORLIXMAKE_OUTCOME_FINISHED},
      {"a limit not reached",
       3,
       2,
       {"fails+", "slow+", "later+", "last+", "link+"},
       ORLIXMAKE_OUTCOME_FINISHED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    harness_.host.prepared.clear();
    harness_.host.reports.clear();
    harness_.options.jobs = c.jobs;
    harness_.options.failureLimit = c.limit;
    const OrlixOutcome outcome = harness_.Build();
    EXPECT_EQ(Handed(harness_.host), c.handed);
    EXPECT_EQ(harness_.host.reports.size(), c.handed.size());  // every prepared step is reported
    EXPECT_EQ(outcome.state, c.state);
    EXPECT_EQ(outcome.failed, 1);
  }
}

TEST_F(JobScheduling, AbortEndsEveryRunningToolAndStartsNothingMore) {
  Files({"a", "b", "c", "d", "e"});
  Outputs();
  harness_.options.jobs = 3;
  harness_.runner.endOrder = {"b"};
  harness_.host.onReport = [&](const test::Report&) {
    if (harness_.host.reports.size() == 1) {
      EXPECT_EQ(harness_.Abort(), 1);
    }
  };
  const OrlixOutcome outcome = harness_.Build();
  EXPECT_EQ(Handed(harness_.host), (std::vector<std::string>{"a+", "b+", "c+"}));
  // b, which ended first, then the terminated ones in the order they started.
  EXPECT_EQ(Reported(), (std::vector<std::string>{"b", "a", "c"}));
  ASSERT_EQ(harness_.host.reports.size(), 3u);
  EXPECT_EQ(harness_.host.reports[0].exitCode, 0u);
  for (size_t r = 1; r < 3; ++r)
    EXPECT_EQ(harness_.host.reports[r].exitCode, CSingleCmder::kTerminatedExitCode);
  EXPECT_EQ(harness_.runner.started.size(), 3u);
  EXPECT_EQ(outcome.state, ORLIXMAKE_OUTCOME_ABORTED);
  EXPECT_EQ(outcome.failed, 2);
}

TEST_F(JobScheduling, AbortWhileAFileIsPreparedEndsItsToolAtOnce) {
  // The flag is set before the tool starts: it is ended as it starts.
  Files({"a", "b"});
  harness_.options.jobs = 2;
  harness_.host.answer = [&](const test::Prepared& p) {
    harness_.Abort();
    return std::string(Attribute(p.node, "RelativePath"));
  };
  harness_.Build();
  EXPECT_EQ(Handed(harness_.host), std::vector<std::string>{"a+"});
  ASSERT_EQ(harness_.host.reports.size(), 1u);
  EXPECT_EQ(harness_.host.reports[0].exitCode, CSingleCmder::kTerminatedExitCode);
}

TEST_F(JobScheduling, MoreJobsThanFilesOrThanTheRunnerHasRoomFor) {
  Files({"x", "y", "z"});
  struct Case {
    int32_t jobs;
    size_t capacity;
    size_t atOnce;
  } cases[] = {{1000, 256, 3}, {1000, 2, 2}, {1, 256, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.jobs);
    harness_.runner.mostAtOnce = 0;
    harness_.runner.capacity = c.capacity;
    harness_.options.jobs = c.jobs;
    harness_.host.prepared.clear();
    harness_.Build();
    EXPECT_EQ(Handed(harness_.host), (std::vector<std::string>{"x+", "y+", "z+", "link+"}));
    EXPECT_EQ(harness_.runner.mostAtOnce, c.atOnce);
  }
}

TEST_F(JobScheduling, AToolThatOutlivedItsWaitIsEndedWhenTheBuildEnds) {
  Files({"stays", "quick"});
  harness_.runner.outcomes["stays"].abandoned = true;
  harness_.options.jobs = 2;
  harness_.host.onReport = [&](const test::Report&) {
    EXPECT_EQ(harness_.runner.endAbandonedCalls, 0);  // not before every report
  };
  const OrlixOutcome outcome = harness_.Build();
  EXPECT_EQ(harness_.runner.endAbandonedCalls, 1);
  ASSERT_EQ(harness_.host.reports.size(), 3u);
  EXPECT_EQ(harness_.host.reports[0].exitCode, CSingleCmder::kStillActive);
  EXPECT_EQ(outcome.failed, 1);
}

TEST_F(JobScheduling, EveryToolBesideTheFirstRunsOnAToken) {
  Files({"a", "b", "c", "d", "e", "f"});
  struct Case {
    const char* name;
    int32_t jobs;
    int tokens;
    size_t atOnce;
  } cases[] = {
      {"no token: one at a time", 4, 0, 1},
      {"two tokens", 4, 2, 3},
      {"more tokens than jobs", 4, 10, 4},
      {"one job takes no token", 1, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeTokens tokens;
    tokens.free = c.tokens;
    harness_.tokens = &tokens;
    harness_.options.jobs = c.jobs;
    harness_.runner.mostAtOnce = 0;
    harness_.host.prepared.clear();
    // A token goes back as soon as its tool has ended, before the host
    // hears of it: the build holds one fewer than it runs tools.
    harness_.host.onReport = [&](const test::Report&) {
      EXPECT_LE(tokens.held, std::max(0, static_cast<int>(harness_.runner.Running()) - 1));
    };
    const OrlixOutcome outcome = harness_.Build();
    EXPECT_EQ(Handed(harness_.host),
              (std::vector<std::string>{"a+", "b+", "c+", "d+", "e+", "f+", "link+"}));
    EXPECT_EQ(harness_.runner.mostAtOnce, c.atOnce);
    EXPECT_EQ(tokens.mostHeld, static_cast<int>(c.atOnce) - 1);
    EXPECT_EQ(tokens.held, 0);
    EXPECT_EQ(tokens.free, c.tokens);
    EXPECT_EQ(outcome.state, ORLIXMAKE_OUTCOME_FINISHED);
  }
}

TEST_F(JobScheduling, ATokenThatComesWhileAToolRunsStartsTheNextAtOnce) {
  // The wait for a slot watches the jobserver beside the tools: b starts
  // while a still runs, a token having come first.
  Files({"a", "b", "c"});
  test::FakeTokens tokens;
  tokens.coming = 1;
  harness_.tokens = &tokens;
  harness_.options.jobs = 3;
  const OrlixOutcome outcome = harness_.Build();
  EXPECT_EQ(harness_.runner.mostAtOnce, 2u);
  EXPECT_EQ(harness_.host.calls,
            (std::vector<std::string>{"P0", "P1", "R0", "P2", "R1", "R2", "P3", "R3"}));
  EXPECT_EQ(tokens.free, 1);
  EXPECT_EQ(outcome.ran, 4);
}

TEST_F(JobScheduling, AbortGivesEveryTokenBack) {
  Files({"a", "b", "c", "d", "e"});
  test::FakeTokens tokens;
  tokens.free = 2;
  harness_.tokens = &tokens;
  harness_.options.jobs = 4;
  harness_.host.onReport = [&](const test::Report&) { harness_.Abort(); };
  const OrlixOutcome outcome = harness_.Build();
  EXPECT_EQ(outcome.state, ORLIXMAKE_OUTCOME_ABORTED);
  EXPECT_EQ(harness_.runner.started.size(), 3u);
  EXPECT_EQ(tokens.held, 0);
  EXPECT_EQ(tokens.free, 2);
}

}  // namespace
}  // namespace orlix
