// The log's verdict on an output, row by row.
#include <gtest/gtest.h>

#include <string>

#include "host/plan.h"

namespace orlix {
namespace {

TEST(Plan, JudgesAnOutputByTheLog) {
  const LogEntry logged{"gcc -c a.c -o a.o", {10, 100}, {}};
  const LogEntry otherCommand{"gcc -O2 -c a.c -o a.o", {10, 100}, {}};
  const OutputIdentity same{10, 100}, touched{10, 101};
  struct Case {
    const char* name;
    const LogEntry* entry;
    const OutputIdentity* now;
    Verdict verdict;
    std::string why;
  } cases[] = {
      {"as logged", &logged, &same, Verdict::kVouched, ""},
      {"missing", &logged, nullptr, Verdict::kMissing, ""},
      {"missing and never logged", nullptr, nullptr, Verdict::kMissing, ""},
      {"never logged", nullptr, &same, Verdict::kStale,
       "not in the build log (never finished, or made by something else)"},
      {"touched since", &logged, &touched, Verdict::kStale, "a.o changed since it was built"},
      {"another command", &otherCommand, &same, Verdict::kStale,
       "its command changed:\n  was: gcc [-O2] -c a.c -o a.o\n  now: gcc -c a.c -o a.o"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Judgement j = JudgeOutput("a.o", "gcc -c a.c -o a.o", c.entry, c.now);
    EXPECT_EQ(j.verdict, c.verdict);
    EXPECT_EQ(j.why, c.why);
  }
}

}  // namespace
}  // namespace orlix
