/*
 * Evaluates preprocessor conditions against a small fixed set of macros and checks for one of
 * three answers: true, false or unknown. EvaluateCondition asks the TableContext about macros and
 * includes, and the context answers from its map and a few fixed names, so no file is needed.
 * Unknown covers both what the context cannot tell and text that a compiler would refuse.
 */
#include "depend/condition.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace orlix {
namespace {

// Macros as a table; names not in it are undefined, or not known when
// their name says so.
class TableContext : public ConditionContext {
 public:
  TableContext() {
    Object("ONE", "1");
    Object("TWO", "(ONE + ONE)");
    // A macro is not expanded again inside itself, so SELF stays a plain identifier and counts as
    // 0. PING ends the same way after passing through PONG.
    Object("SELF", "SELF");
    Object("PING", "PONG");
    Object("PONG", "PING");
    // Defined, but it expands to nothing, which leaves no expression and so gives unknown; the
    // undefined NONE counts as 0.
    Object("EMPTY", "");
    Object("HEADER", "\"x.h\"");
    // All 64 bits set. It has to be taken as unsigned, since as a signed value it would be -1 and
    // "BIG > 0" would be false.
    Object("BIG", "0xffffffffffffffff");
    macros_["FN"].kind = MacroState::kFunction;
    macros_["MAYBE"].kind = MacroState::kUnknown;
  }

  // Returns a reference, so the answer for a missing name is static and outlives the call. Entries
  // of the map stay in place because nothing is added after construction.
  const MacroState& Macro(const std::string& name) override {
    static const MacroState kUndefined;
    auto found = macros_.find(name);
    return found != macros_.end() ? found->second : kUndefined;
  }
  // Kind 0 is the quoted form: "there.h" is found in quotes but not in angle brackets.
  Truth HasInclude(int32_t kind, const std::string& name, bool) override {
    if (name == "unknown.h") return Truth::kUnknown;
    return kind == 0 && name == "there.h" ? Truth::kTrue : Truth::kFalse;
  }

 private:
  void Object(const char* name, const char* value) {
    macros_[name].kind = MacroState::kObject;
    macros_[name].value = value;
  }
  std::map<std::string, MacroState> macros_;
};

TEST(EvaluateCondition, AnswersAsTheCompilerWouldOrSaysItCannotKnow) {
  const Truth T = Truth::kTrue, F = Truth::kFalse, U = Truth::kUnknown;
  // What is unknown matters only if it can change the result: "MAYBE ? 1 : 1" is true, "MAYBE ? 1
  // : 0" is unknown. Signed overflow is not wrapped, so 0x7fffffffffffffff + 1 is unknown.
  struct Case {
    std::string condition;
    Truth truth;
  } cases[] = {
      // Constants, and the operators by precedence.
      {"0", F},
      {"1", T},
      {"0x10 == 16", T},
      {"010 == 8", T},
      {"0b101 == 5", T},
      {"1 + 2 * 3 == 7", T},
      {"(1 + 2) * 3 == 9", T},
      {"7 / 2 == 3 && 7 % 2 == 1", T},
      {"-1 < 0", T},
      {"-1 < 0u", F},  // unsigned on one side makes both unsigned
      {"~0 == -1", T},
      {"!0 && !!5", T},
      {"1 << 4 == 16 && 256 >> 4 == 16", T},
      {"(5 & 3) == 1 && (5 | 3) == 7 && (5 ^ 3) == 6", T},
      {"2 >= 2 && 2 <= 2 && 3 > 2", T},
      {"1 ? 2 : 0", T},
      {"0 ? 1 : 0", F},
      {"(0, 1)", T},
      {"10L == 10 && 10ull == 10", T},
      {"'a' == 97", T},
      {"'\\n' == 10", T},
      {"'\\x41' == 65", T},
      {"'\\0' == 0", T},
      // Macros, defined, and what remains an identifier.
      {"ONE", T},
      {"TWO == 2", T},
      {"defined(ONE)", T},
      {"defined ONE && !defined NONE", T},
      {"NONE", F},
      {"NONE == 0", T},
      {"SELF", F},
      {"PING", F},
      {"BIG > 0", T},
      {"defined(FN)", T},
      {"defined FN || NONE", T},
      // Short circuits decide past what is not known.
      {"0 && MAYBE", F},
      {"1 || MAYBE", T},
      {"MAYBE && 0", F},
      {"0 && 1 / 0", F},
      {"MAYBE ? 1 : 1", T},
      {"__has_include(\"there.h\")", T},
      {"__has_include(<there.h>)", F},
      {"__has_include(\"unknown.h\")", U},
      // Not known: what decides is not known, or the compiler would refuse it.
      {"MAYBE", U},
      {"defined(MAYBE)", U},
      {"FN(1)", U},
      {"FN", U},
      {"NONE(1)", U},
      {"__LINE__ > 1", U},
      {"defined(__has_attribute)", U},
      {"__has_attribute(x)", U},
      {"__has_include(HEADER)", U},
      {"true", U},
      {"MAYBE ? 1 : 0", U},
      {"1 / 0", U},
      {"1 % 0", U},
      {"1 << 200", U},
      {"1 >> -1", U},
      {"-1 << 1", U},
      {"0x7fffffffffffffff + 1", U},
      {"-0x7fffffffffffffff - 2", U},
      {"99999999999999999999", U},
      {"1.5", U},
      {"'ab'", U},
      {"'\\xff'", U},
      {"defined", U},
      {"defined(", U},
      {"defined()", U},
      {"(1", U},
      {"1)", U},
      {"1 +", U},
      {"", U},
      {"EMPTY", U},
      {"\"s\"", U},
      {"1 = 1", U},
      {"# x", U},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    TableContext context;
    EXPECT_EQ(EvaluateCondition(c.condition, context), c.truth);
  }
}

TEST(EvaluateCondition, HostileConditionsCostLittleAndAreNotKnown) {
  TableContext context;
  // Nesting beyond bounds, and a megabyte of operators.
  EXPECT_EQ(EvaluateCondition(std::string(100000, '(') + "1" + std::string(100000, ')'), context),
            Truth::kUnknown);
  EXPECT_EQ(EvaluateCondition(std::string(1 << 20, '-') + "1", context), Truth::kUnknown);
  std::string sum = "0";
  // A long chain that is not nested, so the bound on depth must not stop it and the sum has to
  // come out exactly.
  for (int i = 0; i < 10000; ++i) sum += " + 1";
  EXPECT_EQ(EvaluateCondition(sum + " == 10000", context), Truth::kTrue);
  // A megabyte of letters is one undefined name, which counts as 0: false, not unknown.
  EXPECT_EQ(EvaluateCondition(std::string(1 << 20, 'A'), context), Truth::kFalse);
}

}  // namespace
}  // namespace orlix
