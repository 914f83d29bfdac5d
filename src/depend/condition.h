// The conditions of #if and #elif, evaluated as far as what is known of the
// macros allows: an answer is true, false, or not known, and a condition
// that is not known must be taken both ways by whoever asks.
#ifndef ORLIXMAKE_DEPEND_CONDITION_H_
#define ORLIXMAKE_DEPEND_CONDITION_H_

#include <cstdint>
#include <string>
#include <vector>

namespace orlix {

enum class Truth : uint8_t { kFalse, kTrue, kUnknown };

// What is known of one macro at some point of a compile.
struct MacroState {
  enum Kind : uint8_t {
    kUndefined,
    kObject,    // defined, as value
    kFunction,  // defined, function-like: its expansion is not known
    kUnknown,   // defined or not, as value or otherwise: not known
    // Undefined, unless the command that runs defines it (the command is
    // not known, only the one composed): not known either.
    kUnlessGiven,
  };
  Kind kind = kUndefined;
  std::string value;
  // For kUnknown: replacements it may have, of definitions in branches that
  // may or may not have been taken (a few, the latest last).
  std::vector<std::string> candidates;

  // Whether it is known to be defined or not.
  bool DefinedKnown() const { return kind != kUnknown && kind != kUnlessGiven; }
};

// What a condition asks about.
class ConditionContext {
 public:
  virtual ~ConditionContext() = default;
  // The state of name here; the reference stays valid during the
  // evaluation.
  virtual const MacroState& Macro(const std::string& name) = 0;
  // Whether __has_include (or, next, __has_include_next) finds the header.
  virtual Truth HasInclude(int32_t includeKind, const std::string& name, bool next) = 0;
};

// The truth of condition (the text after #if or #elif) as the compiler
// would find it: integer constant expressions of intmax_t and uintmax_t
// with defined, __has_include, character constants and the arithmetic,
// bitwise, comparison, logical, conditional and comma operators; object-like
// macros are expanded, an identifier that remains counts as 0. Not known:
// what a macro not known, a function-like macro, a builtin such as __LINE__
// or __has_attribute decides; what is an error to the compiler (division by
// zero, a shift too wide, an overflow, an unbalanced parenthesis, defined
// without a name); anything not understood; and expressions nested or
// expanded beyond bounds.
Truth EvaluateCondition(const std::string& condition, ConditionContext& context);

// Whether name is one of the compiler's own macros that no list of
// predefined macros holds (__LINE__, __has_include, ...): its definition or
// value is never known.
bool IsBuiltinMacro(const std::string& name);

}  // namespace orlix

#endif  // ORLIXMAKE_DEPEND_CONDITION_H_
