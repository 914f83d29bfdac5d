// The plan's verdicts, row by row: an output by the log, the link by what it
// writes and reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "host/link.h"
#include "host/plan.h"

namespace orlix {
namespace {

// Checks how a plan is decided from facts that are handed in, with no file read and no command
// run. JudgeOutput weighs an output against its log entry and its identity on disk. WrittenByLink
// and LinkInputsOf take a link command apart into what it writes and reads, and DecideLink joins a
// judgement with such inputs and their times to say whether the link runs. Both judging functions
// give a reason as well, which the tables check.
TEST(Plan, JudgesAnOutputByTheLog) {
  const LogEntry logged{"gcc -c a.c -o a.o", {10, 100}, {}};
  const LogEntry otherCommand{"gcc -O2 -c a.c -o a.o", {10, 100}, {}};
  const OutputIdentity same{10, 100}, touched{10, 101};
  struct Case {
    const char* name;
    // Null stands for an output that the log does not know, as a null now stands for one that is
    // not on disk. With both null, missing comes before never logged.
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
    // The command passed here is the one that would run now. In the reason for a changed command,
    // brackets mark the words that differ: [-O2] was logged and is gone from the new one.
    Judgement j = JudgeOutput("a.o", "gcc -c a.c -o a.o", c.entry, c.now);
    EXPECT_EQ(j.verdict, c.verdict);
    EXPECT_EQ(j.why, c.why);
  }
}

}  // namespace
}  // namespace orlix

namespace orlix {
namespace {

// Splits at blanks, a run of them counting as one. Quotes have no meaning here, so no word in the
// rows can hold a blank.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  for (size_t at = 0; (at = text.find_first_not_of(' ', at)) != std::string::npos;) {
    // After the last word find gives npos, which min cuts down to the length of the text; the next
    // search then starts at the end, finds nothing and ends the loop.
    const size_t end = std::min(text.find(' ', at), text.size());
    words.push_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

// A compiler names its output with -o, joined or apart, and writes a.out without it. For ar the
// archive follows the operation letters, or the member's name that the letter b asks for, as in rb
// anchor.o lib.a. The value of an option, such as p.so after --plugin, must be taken for neither
// archive nor input.
TEST(Plan, FindsWhatALinkWritesAndReads) {
  struct Case {
    const char* command;
    std::vector<std::string> outputs;
    std::vector<std::string> inputs;  // of the last output
  } cases[] = {
      {"g++ a.o b.o -o app -lm", {"app"}, {"a.o", "b.o"}},
      {"gcc a.o -oapp -T link.ld", {"app"}, {"a.o", "link.ld"}},
      {"gcc a.o", {"a.out"}, {"a.o"}},
      {"gcc a.o -o x -o y", {"x", "y"}, {"a.o"}},
      {"ar rcs lib.a a.o b.o", {"lib.a"}, {"a.o", "b.o"}},
      {"x86_64-linux-gnu-ar --plugin p.so -rcs lib.a a.o", {"lib.a"}, {"a.o"}},
      {"ar rb anchor.o lib.a a.o", {"lib.a"}, {"a.o"}},
      {"ar", {}, {}},
      {"true a.o", {}, {"a.o"}},
      {"ld a.o -o app", {"app"}, {"a.o"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const std::vector<std::string> words = Words(c.command);
    const std::vector<std::string> outputs = WrittenByLink(words);
    EXPECT_EQ(outputs, c.outputs);
    // With two outputs, x and y, the inputs are asked for y. Calling back() on an empty vector is
    // undefined, so a command that writes nothing passes an empty name.
    EXPECT_EQ(LinkInputsOf(words, outputs.empty() ? "" : outputs.back()), c.inputs);
  }
}

TEST(Plan, DecidesTheLinkByWhatItReads) {
  // The disk: the program at time 100, objects and libraries around it.
  const std::map<std::string, OutputIdentity> disk = {
      {"app", {1, 100}},   {"old.o", {1, 99}},   {"same.o", {1, 100}},  {"newer.o", {1, 101}},
      {"libm.a", {1, 50}}, {"libz.a", {1, 150}}, {"future", {1, 5000}},
  };
  // Takes the place of the file system: false means that nothing is at the path, and identity is
  // then left as it was.
  const IdentityLookup lookup = [&disk](const std::string& path, OutputIdentity* identity) {
    auto found = disk.find(path);
    if (found == disk.end()) return false;
    *identity = found->second;
    return true;
  };
  const Judgement vouched{Verdict::kVouched, ""};
  struct Case {
    const char* name;
    // In order: the output, its judgement, whether a File is to be compiled, the inputs the
    // command names, the libraries the linker found, the present time, and the libraries and then
    // the objects that other projects make again first. With the present at 1000, a program dated
    // 5000 lies in the future.
    LinkFacts facts;
    bool runs;
    std::string why;
  } cases[] = {
      {"current",
       {"app", vouched, false, {"old.o", "same.o", "-"}, {"libm.a"}, 1000, {}, {}},
       false,
       ""},
      {"an object a nanosecond newer",
       {"app", vouched, false, {"old.o", "newer.o"}, {}, 1000, {}, {}},
       true,
       "newer.o"},
      {"a library the linker found, newer",
       {"app", vouched, false, {"old.o"}, {"libz.a"}, 1000, {}, {}},
       true,
       "libz.a"},
      {"a library it read, gone",
       {"app", vouched, false, {}, {"libq.a"}, 1000, {}, {}},
       true,
       "it read libq.a, which is gone"},
      {"a File compiled",
       {"app", vouched, true, {"old.o"}, {}, 1000, {}, {}},
       true,
       "objects are to be compiled"},
      {"the command changed",
       {"app", {Verdict::kStale, "its command changed"}, false, {}, {}, 1000, {}, {}},
       true,
       "its command changed"},
      {"no program",
       {"gone", {Verdict::kMissing, ""}, false, {}, {}, 1000, {}, {}},
       true,
       "its output gone is missing"},
      {"a program from the future",
       {"future", vouched, false, {"old.o"}, {}, 1000, {}, {}},
       true,
       "future has a modification time in the future"},
      {"a library by path that another project links again first",
       {"app", vouched, false, {"old.o", "../lib/libz.a"}, {}, 1000, {"../lib/libz.a"}, {}},
       true,
       "../lib/libz.a is linked again first"},
      {"an object of another project compiled first",
       {"app",
        vouched,
        false,
        {"old.o", "../a/Debug/shared.o"},
        {},
        1000,
        {},
        {"../a/Debug/shared.o"}},
       true,
       "../a/Debug/shared.o is compiled again first"},
      {"no output, nothing compiled", {"", {}, false, {"newer.o"}, {}, 1000, {}, {}}, false, ""},
      {"no output, a File compiled",
       {"", {}, true, {}, {}, 1000, {}, {}},
       true,
       "objects are to be compiled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LinkDecision decision = DecideLink(c.facts, lookup);
    EXPECT_EQ(decision.runs, c.runs);
    // The reason is compared just as far as the expected text goes. An empty expectation accepts
    // any reason, so those rows rest on runs alone.
    EXPECT_EQ(decision.why.substr(0, c.why.size()), c.why) << decision.why;
  }
}

}  // namespace
}  // namespace orlix
