/*
 * Evaluates the condition of a preprocessor conditional to true, false or unknown, without running
 * a compiler. EvaluateCondition passes the text through three stages in a fixed order: Tokenizer
 * makes tokens, Expander replaces the identifiers with numbers or unknowns, and Evaluator computes
 * a 64-bit result by recursive descent. The ConditionContext supplies what the text alone can't
 * tell, namely macro states and whether a header is found. Doubt is carried in two ways: an
 * unknown operand travels through the operators and may still be outweighed, as in 0 && unknown,
 * while a stage that returns false makes the whole condition unknown.
 */
#include "depend/condition.h"

#include <cstring>
#include <limits>
#include <unordered_set>
#include <utility>

#include "depend/source_line.h"

namespace orlix {

namespace {

// Bounds that keep hostile conditions cheap; past them, not known.
constexpr size_t kMaxTokens = 1 << 16;  // after expansion
// Counts macros open inside one another. Expand starts at depth 0 and refuses a depth above this,
// so a chain of 200 distinct macros still passes.
constexpr int kMaxExpansionDepth = 200;
// Conditional and Unary both count towards this, so one pair of parentheses uses two levels: a
// number inside 127 pairs reaches exactly 256 and passes, while 128 pairs fail.
constexpr int kMaxNesting = 256;  // parentheses and operators inside each other

// One lexical unit, passed between all three stages. kUnknown is an operand whose value can't be
// told, and it is legal wherever a number is. kEnd is what the evaluator sees past the last token,
// and it matches no operator or operand.
struct Token {
  enum Kind : uint8_t { kNumber, kIdentifier, kPunctuator, kUnknown, kEnd };
  Kind kind = kEnd;
  std::string text;   // an identifier's name, a punctuator
  uint64_t bits = 0;  // a number's value
  bool isUnsigned = false;
};

// The value of an expression: known, or not.
struct Value {
  // While this is false the other two fields carry no meaning, so operators test it before they
  // use bits.
  bool known = false;
  bool isUnsigned = false;
  // Signed values are kept here as two's complement, so -1 is stored as 2^64 - 1 and Signed()
  // reads it back. This lets ==, &, | and ^ work on the raw bits whatever the signedness.
  uint64_t bits = 0;

  static Value Unknown() { return Value(); }
  static Value Of(uint64_t bits, bool isUnsigned) { return Value{true, isUnsigned, bits}; }
  static Value Bool(bool b) { return Of(b ? 1 : 0, false); }
  int64_t Signed() const { return static_cast<int64_t>(bits); }
  Truth truth() const {
    return !known ? Truth::kUnknown : bits != 0 ? Truth::kTrue : Truth::kFalse;
  }
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int DigitValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Larger than any base in use, so one comparison with the base rejects both non-digits and
  // digits too high for it.
  return 99;
}

// An integer constant with its suffix; false for anything else (a floating
// constant, a value beyond 64 bits).
bool ParseInteger(const std::string& text, Token* token) {
  size_t i = 0;
  unsigned base = 10;
  if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    i = 2;
  } else if (text.size() > 1 && text[0] == '0' && (text[1] == 'b' || text[1] == 'B')) {
    base = 2;
    i = 2;
  } else if (text[0] == '0') {
    // The leading zero is left in place as a digit, so a plain "0" parses as octal zero. In "08"
    // the digit loop stops at the 8, which the suffix loop then refuses.
    base = 8;
  }
  const size_t digitsFrom = i;
  uint64_t value = 0;
  for (; i < text.size() && DigitValue(text[i]) < static_cast<int>(base); ++i) {
    const uint64_t digit = static_cast<uint64_t>(DigitValue(text[i]));
    // Tests for overflow before multiplying. In base 10, 1844674407370955161 followed by 5 gives
    // the largest 64-bit value and passes; followed by 6 the limit drops to 1844674407370955160
    // and the constant is refused.
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / base) return false;
    value = value * base + digit;
  }
  // A bare "0x" or "0b" has no digits and is refused. Base 8 needs no such test, as it is chosen
  // only when there is a zero to read.
  if (i == digitsFrom && base != 8) return false;
  bool isUnsigned = false;
  int longs = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if ((c == 'u' || c == 'U') && !isUnsigned) {
      isUnsigned = true;
    } else if ((c == 'l' || c == 'L') && longs < 2) {
      ++longs;
    } else {
      return false;
    }
  }
  // A constant too large for intmax_t is unsigned, as the compiler takes it.
  token->isUnsigned = isUnsigned || value > static_cast<uint64_t>(INT64_MAX);
  token->bits = value;
  token->kind = Token::kNumber;
  return true;
}

// A plain character constant: one character or one escape. Anything else
// (several characters, a prefix, a value whose sign depends on the target)
// is not known.
bool ParseCharacter(const std::string& text, Token* token) {
  if (text.size() < 3 || text.front() != '\'' || text.back() != '\'') return false;
  const std::string body = text.substr(1, text.size() - 2);
  uint64_t value;
  if (body.size() == 1 && body[0] != '\\') {
    value = static_cast<unsigned char>(body[0]);
  } else if (body.size() == 2 && body[0] == '\\') {
    // The two tables run in parallel: the position of the escape letter in kFrom is the position
    // of its character in kTo, so an entry added to one needs its partner in the other. For '\n'
    // the position is 0 and the value 10.
    static const char kFrom[] = "ntvbrfa\\?'\"0";
    static const char kTo[] = "\n\t\v\b\r\f\a\\?'\"\0";
    const char* at = std::strchr(kFrom, body[1]);
    // strchr also finds the terminating NUL, so a NUL after the backslash has to be refused
    // separately.
    if (at == nullptr || body[1] == '\0') return false;
    value = static_cast<unsigned char>(kTo[at - kFrom]);
  } else if (body.size() > 2 && body[0] == '\\' && (body[1] == 'x' || IsDigit(body[1]))) {
    // Handles the longer numeric escapes: '\x41' gives 4 * 16 + 1 = 65, and '\101' gives 64 + 0 +
    // 1 = 65 as well. The short '\0' was already answered by the tables above.
    const unsigned base = body[1] == 'x' ? 16 : 8;
    value = 0;
    for (size_t i = base == 16 ? 2 : 1; i < body.size(); ++i) {
      if (DigitValue(body[i]) >= static_cast<int>(base)) return false;
      value = value * base + static_cast<uint64_t>(DigitValue(body[i]));
      if (value > 0xff) return false;
    }
  } else {
    return false;
  }
  if (value >= 0x80) return false;  // signed or not, as the target's char is
  token->kind = Token::kNumber;
  token->bits = value;
  return true;
}

// Splits text into tokens; false for what cannot stand in a condition.
// __has_include(...) is read here, with its header name, into one token:
// unknown, or a number once answered.
class Tokenizer {
 public:
  Tokenizer(const std::string& text, ConditionContext& context) : text_(text), context_(context) {}

  // Appends to out, and on false leaves there the tokens read so far. Blank text succeeds with no
  // tokens, which EvaluateCondition tests for separately.
  bool Run(std::vector<Token>* out) {
    while (Skip() < text_.size()) {
      if (out->size() > kMaxTokens) return false;
      Token token;
      if (!Next(&token)) return false;
      out->push_back(std::move(token));
    }
    return true;
  }

 private:
  size_t Skip() {
    while (at_ < text_.size() && IsBlank(text_[at_])) ++at_;
    return at_;
  }

  bool Next(Token* token) {
    const size_t start = at_;
    const char c = text_[at_];
    if (IsIdentifierStart(c)) {
      while (at_ < text_.size() && IsIdentifierChar(text_[at_])) ++at_;
      token->kind = Token::kIdentifier;
      token->text = text_.substr(start, at_ - start);
      if (token->text == "__has_include" || token->text == "__has_include_next")
        return HasInclude(token);
      return true;
    }
    if (IsDigit(c) || (c == '.' && at_ + 1 < text_.size() && IsDigit(text_[at_ + 1]))) {
      // A preprocessing number: digits, letters, dots, and signs after an e.
      while (at_ < text_.size() && (IsIdentifierChar(text_[at_]) || text_[at_] == '.' ||
                                    ((text_[at_] == '+' || text_[at_] == '-') &&
                                     std::strchr("eEpP", text_[at_ - 1]) != nullptr))) {
        ++at_;
      }
      // A number that can't be used, such as 1.5, becomes an unknown operand rather than a
      // failure, so that 0 && 1.5 is still false.
      if (!ParseInteger(text_.substr(start, at_ - start), token)) token->kind = Token::kUnknown;
      return true;
    }
    if (c == '\'') {
      ++at_;
      while (at_ < text_.size() && text_[at_] != '\'') at_ += text_[at_] == '\\' ? 2 : 1;
      if (at_ >= text_.size()) return false;
      ++at_;
      if (!ParseCharacter(text_.substr(start, at_ - start), token)) token->kind = Token::kUnknown;
      return true;
    }
    // The first match wins, so the two-character operators must come before their one-character
    // beginnings. With "<" ahead of "<=", the text "a <= b" would give "<" and then fail on the
    // lone "=".
    static const char* const kPunctuators[] = {"<<", ">>", "<=", ">=", "==", "!=", "&&", "||", "+",
                                               "-",  "*",  "/",  "%",  "<",  ">",  "&",  "|",  "^",
                                               "~",  "!",  "?",  ":",  "(",  ")",  ","};
    for (const char* p : kPunctuators) {
      const size_t n = std::strlen(p);
      if (text_.compare(at_, n, p) == 0) {
        token->kind = Token::kPunctuator;
        token->text = p;
        at_ += n;
        return true;
      }
    }
    return false;  // a string, "#", "=", "[", ...
  }

  // After __has_include: "(" then "name" or <name>, then ")".
  bool HasInclude(Token* token) {
    // "__has_include" has 13 characters, so a longer name here can only be "__has_include_next".
    const bool next = token->text.size() > 13;
    token->kind = Token::kUnknown;
    if (Skip() >= text_.size() || text_[at_] != '(') return true;  // unknown
    ++at_;
    Skip();
    const char open = at_ < text_.size() ? text_[at_] : '\0';
    // The "(" is already consumed here, so in __has_include(FOO) both FOO and ")" are read as
    // further tokens. The unmatched ")" then makes the evaluator fail, and the whole condition is
    // unknown.
    if (open != '"' && open != '<') return true;  // through a macro: not known
    const size_t close = text_.find(open == '"' ? '"' : '>', at_ + 1);
    if (close == std::string::npos) return false;
    std::string name = text_.substr(at_ + 1, close - at_ - 1);
    at_ = close + 1;
    if (Skip() >= text_.size() || text_[at_] != ')') return false;
    ++at_;
    if (!IsValidIncludeName(&name)) return true;
    // The context is asked while the text is being split, before any operator is applied, so it is
    // asked even in 0 && __has_include(<x.h>).
    Truth found = context_.HasInclude(open == '"' ? kQuoted : kAngled, name, next);
    if (found != Truth::kUnknown) {
      token->kind = Token::kNumber;
      token->bits = found == Truth::kTrue ? 1 : 0;
    }
    return true;
  }

  // Held by reference, so the string must outlive the tokenizer. Expander passes a named local
  // copy of the macro's value for this reason.
  const std::string& text_;
  ConditionContext& context_;
  size_t at_ = 0;
};

Token Number(bool value) {
  Token t;
  t.kind = Token::kNumber;
  t.bits = value ? 1 : 0;
  return t;
}

Token UnknownToken() {
  Token t;
  t.kind = Token::kUnknown;
  return t;
}

// Replaces identifiers by what they stand for: defined by 1 or 0, macros by
// their expansion, other identifiers by 0.
class Expander {
 public:
  explicit Expander(ConditionContext& context) : context_(context) {}

  // False when the expansion is beyond bounds or not well formed.
  bool Expand(const std::vector<Token>& in, int depth, std::vector<Token>* out) {
    if (depth > kMaxExpansionDepth) return false;
    for (size_t i = 0; i < in.size(); ++i) {
      if (out->size() > kMaxTokens) return false;
      const Token& t = in[i];
      // Only identifiers are replaced, and each branch below puts numbers, unknowns or a macro's
      // expanded tokens in their place. No identifier therefore reaches the evaluator, which would
      // reject it.
      if (t.kind != Token::kIdentifier) {
        out->push_back(t);
        continue;
      }
      // Handled before any macro lookup, since the operand of defined must be taken as a name and
      // not expanded.
      if (t.text == "defined") {
        if (!Defined(in, &i, out)) return false;
        continue;
      }
      // Only the name becomes an unknown token; the parentheses and arguments are still copied
      // after it. In 0 && F(1) the evaluator therefore stops at the "(" and the whole condition is
      // unknown, not false.
      const bool call =
          i + 1 < in.size() && in[i + 1].kind == Token::kPunctuator && in[i + 1].text == "(";
      if (IsBuiltinMacro(t.text) || call || t.text == "true" || t.text == "false") {
        // A builtin, a function-like use, or a keyword of C++ and C23.
        out->push_back(UnknownToken());
        continue;
      }
      // Stops recursion through a macro's own name. With A defined as A + 1, the inner A becomes 0
      // and the result is 1. It also covers loops through other macros, as the set holds each name
      // being expanded.
      if (expanding_.count(t.text) != 0) {
        out->push_back(Number(false));  // a macro inside its own expansion
        continue;
      }
      const MacroState& macro = context_.Macro(t.text);
      switch (macro.kind) {
        case MacroState::kUndefined:
          out->push_back(Number(false));
          break;
        case MacroState::kObject: {
          std::vector<Token> replacement;
          std::string value = macro.value;  // the state may change while it expands
          // A replacement that can't be split, such as a string, spoils only this operand. A
          // failure in the nested Expand, by contrast, fails the whole condition.
          if (!Tokenizer(value, context_).Run(&replacement)) {
            out->push_back(UnknownToken());
            break;
          }
          expanding_.insert(t.text);
          const bool ok = Expand(replacement, depth + 1, out);
          // Erased before ok is tested, and needed on success so that a second use of the same
          // macro later in the condition is expanded again.
          expanding_.erase(t.text);
          if (!ok) return false;
          break;
        }
        default:
          out->push_back(UnknownToken());
      }
    }
    return true;
  }

 private:
  // defined NAME or defined ( NAME ), at in[*i].
  bool Defined(const std::vector<Token>& in, size_t* i, std::vector<Token>* out) {
    // Leaves *i on the last token used, because the loop in Expand then steps past it. For defined
    // ( X ) starting at 0, at moves from 1 to 3, *i becomes 3, and the loop goes on at 4.
    size_t at = *i + 1;
    const bool paren = at < in.size() && in[at].kind == Token::kPunctuator && in[at].text == "(";
    if (paren) ++at;
    if (at >= in.size() || in[at].kind != Token::kIdentifier) return false;
    const std::string& name = in[at].text;
    if (paren && (++at >= in.size() || in[at].kind != Token::kPunctuator || in[at].text != ")"))
      return false;
    *i = at;
    if (IsBuiltinMacro(name) || name == "__has_include" || name == "__has_include_next") {
      out->push_back(UnknownToken());
      return true;
    }
    const MacroState& macro = context_.Macro(name);
    out->push_back(!macro.DefinedKnown() ? UnknownToken()
                                         : Number(macro.kind != MacroState::kUndefined));
    return true;
  }

  ConditionContext& context_;
  std::unordered_set<std::string> expanding_;
};

// Evaluates tokens by precedence; a malformed expression fails.
class Evaluator {
 public:
  explicit Evaluator(const std::vector<Token>& tokens) : tokens_(tokens) {}

  // Tokens left over after a complete expression, as in 1 2, are a failure and not ignored.
  bool Run(Value* result) {
    if (!Comma(result)) return false;
    return at_ == tokens_.size();
  }

 private:
  const Token& Peek() const {
    static const Token kEnd;
    return at_ < tokens_.size() ? tokens_[at_] : kEnd;
  }
  bool IsPunctuator(const char* p) const {
    return Peek().kind == Token::kPunctuator && Peek().text == p;
  }
  bool Take(const char* p) {
    if (!IsPunctuator(p)) return false;
    ++at_;
    return true;
  }

  // Each operand overwrites v, so the last one is the result, as the comma operator has it.
  bool Comma(Value* v) {
    if (!Conditional(v)) return false;
    while (Take(",")) {
      if (!Conditional(v)) return false;
    }
    return true;
  }

  bool Conditional(Value* v) {
    // The early return leaves nesting_ raised, which does no harm because false is passed up
    // through every caller and ends the evaluation.
    if (++nesting_ > kMaxNesting) return false;
    bool ok = Binary(0, v);
    if (ok && Take("?")) {
      // Both branches are parsed and evaluated whatever the condition says, since the tokens of
      // the one not chosen must be consumed too.
      Value a, b;
      ok = Comma(&a) && Take(":") && Conditional(&b);
      if (ok) *v = Choose(*v, a, b);
    }
    --nesting_;
    return ok;
  }

  static Value Choose(const Value& c, const Value& a, const Value& b) {
    // The result takes the common type of both branches, whichever is picked: (1 ? -1 : 0u) > 0 is
    // true, because -1 becomes the largest unsigned value.
    const bool isUnsigned = a.isUnsigned || b.isUnsigned;
    if (c.known) {
      Value picked = c.bits != 0 ? a : b;
      picked.isUnsigned = isUnsigned;
      return picked;
    }
    // With an unknown condition the result is still known if both branches agree, as in unknown ?
    // 1 : 1.
    if (a.known && b.known && a.bits == b.bits) return Value::Of(a.bits, isUnsigned);
    return Value::Unknown();
  }

  // The binary operators by precedence, lowest first.
  static int Precedence(const std::string& op) {
    static const char* const kLevels[][4] = {
        {"||"},
        {"&&"},
        {"|"},
        {"^"},
        {"&"},
        {"==", "!="},
        {"<", ">", "<=", ">="},
        {"<<", ">>"},
        {"+", "-"},
        {"*", "/", "%"},
    };
    for (int level = 0; level < 10; ++level) {
      for (const char* candidate : kLevels[level]) {
        // Rows with fewer than four operators are padded with null pointers, which must not be
        // compared with op.
        if (candidate != nullptr && op == candidate) return level;
      }
    }
    return -1;
  }

  // Precedence climbing: takes operators of level minimum or higher and leaves the rest to the
  // caller. A token that is no binary operator has level -1 and ends the loop.
  bool Binary(int minimum, Value* v) {
    if (!Unary(v)) return false;
    for (;;) {
      const Token& t = Peek();
      const int level = t.kind == Token::kPunctuator ? Precedence(t.text) : -1;
      if (level < minimum) return true;
      const std::string op = t.text;
      ++at_;
      Value right;
      // Asking for one level higher on the right groups equal operators to the left. In 8 - 3 - 2
      // the inner call returns at the second "-", so the loop computes 5 and then 3.
      if (!Binary(level + 1, &right)) return false;
      *v = Apply(op, *v, right);
    }
  }

  bool Unary(Value* v) {
    if (++nesting_ > kMaxNesting) return false;
    bool ok;
    if (IsPunctuator("+") || IsPunctuator("-") || IsPunctuator("~") || IsPunctuator("!")) {
      const std::string op = Peek().text;
      ++at_;
      ok = Unary(v);
      if (ok && v->known) {
        if (op == "-") {
          // The one signed value whose negation doesn't fit. The constant 9223372036854775808
          // doesn't come this way: it is already unsigned, and negating it wraps round to itself.
          if (!v->isUnsigned && v->Signed() == INT64_MIN)
            *v = Value::Unknown();
          else
            v->bits = 0 - v->bits;
        } else if (op == "~") {
          v->bits = ~v->bits;
        } else if (op == "!") {
          *v = Value::Bool(v->bits == 0);
        }
      }
    } else {
      ok = Primary(v);
    }
    --nesting_;
    return ok;
  }

  bool Primary(Value* v) {
    const Token& t = Peek();
    if (Take("(")) return Comma(v) && Take(")");
    if (t.kind == Token::kNumber) {
      *v = Value::Of(t.bits, t.isUnsigned);
    } else if (t.kind == Token::kUnknown) {
      *v = Value::Unknown();
    } else {
      return false;
    }
    ++at_;
    return true;
  }

  static Value Apply(const std::string& op, const Value& a, const Value& b) {
    // Short-circuit operators decide from one side when it suffices.
    if (op == "&&") {
      // A known zero on either side settles it, even when the other side is unknown. Both sides
      // have been evaluated by now, which is harmless because 1 / 0 is merely unknown: 0 && 1 / 0
      // is false.
      if ((a.known && a.bits == 0) || (b.known && b.bits == 0)) return Value::Bool(false);
      if (a.known && b.known) return Value::Bool(true);
      return Value::Unknown();
    }
    if (op == "||") {
      if ((a.known && a.bits != 0) || (b.known && b.bits != 0)) return Value::Bool(true);
      if (a.known && b.known) return Value::Bool(false);
      return Value::Unknown();
    }
    if (!a.known || !b.known) return Value::Unknown();
    // One unsigned operand makes the operation unsigned, as in C. So -1 < 0u compares 2^64 - 1
    // with 0 and is false.
    const bool u = a.isUnsigned || b.isUnsigned;
    const uint64_t x = a.bits, y = b.bits;
    const int64_t sx = a.Signed(), sy = b.Signed();
    if (op == "==") return Value::Bool(x == y);
    if (op == "!=") return Value::Bool(x != y);
    if (op == "<") return Value::Bool(u ? x < y : sx < sy);
    if (op == ">") return Value::Bool(u ? x > y : sx > sy);
    if (op == "<=") return Value::Bool(u ? x <= y : sx <= sy);
    if (op == ">=") return Value::Bool(u ? x >= y : sx >= sy);
    if (op == "&") return Value::Of(x & y, u);
    if (op == "|") return Value::Of(x | y, u);
    if (op == "^") return Value::Of(x ^ y, u);
    return Arithmetic(op, a, b, u);
  }

  // + - * / % << >>: what overflows, divides by zero or shifts too far is
  // an error to the compiler, and not known here.
  static Value Arithmetic(const std::string& op, const Value& a, const Value& b, bool u) {
    const uint64_t x = a.bits, y = b.bits;
    const int64_t sx = a.Signed(), sy = b.Signed();
    int64_t s = 0;
    if (op == "+") {
      if (u) return Value::Of(x + y, true);
      return __builtin_add_overflow(sx, sy, &s) ? Value::Unknown() : Value::Of(s, false);
    }
    if (op == "-") {
      if (u) return Value::Of(x - y, true);
      return __builtin_sub_overflow(sx, sy, &s) ? Value::Unknown() : Value::Of(s, false);
    }
    if (op == "*") {
      if (u) return Value::Of(x * y, true);
      return __builtin_mul_overflow(sx, sy, &s) ? Value::Unknown() : Value::Of(s, false);
    }
    if (op == "/" || op == "%") {
      // Both cases must be caught before the host divides, as they are undefined in C++ too.
      // INT64_MIN / -1 would be 2^63, which has no signed form.
      if (y == 0 || (!u && sx == INT64_MIN && sy == -1)) return Value::Unknown();
      if (u) return Value::Of(op == "/" ? x / y : x % y, true);
      return Value::Of(static_cast<uint64_t>(op == "/" ? sx / sy : sx % sy), false);
    }
    // Shifts take the left operand's type; a count out of range, or bits
    // shifted out of a signed value, are not known.
    const bool countOk = b.isUnsigned ? y < 64 : (sy >= 0 && sy < 64);
    if (!countOk) return Value::Unknown();
    if (op == "<<") {
      if (a.isUnsigned) return Value::Of(x << y, true);
      // Looks for bits that would reach or pass the sign bit. For 1 << 62, 1 >> 1 is 0 and the
      // shift is done; for 1 << 63, 1 >> 0 is 1 and the result is unknown.
      if (sx < 0 || (y > 0 && (x >> (63 - y)) != 0)) return Value::Unknown();
      return Value::Of(x << y, false);
    }
    if (a.isUnsigned) return Value::Of(x >> y, true);
    return Value::Of(static_cast<uint64_t>(sx >> y), false);
  }

  const std::vector<Token>& tokens_;
  size_t at_ = 0;
  int nesting_ = 0;
};

}  // namespace

// Names whose value depends on the place of use or on the compiler itself. Expander asks this
// before it asks the context, so a use of one of them, or defined on it, is unknown whatever the
// context holds.
bool IsBuiltinMacro(const std::string& name) {
  static const std::unordered_set<std::string> kBuiltins = {
      "__LINE__",
      "__FILE__",
      "__FILE_NAME__",
      "__BASE_FILE__",
      "__COUNTER__",
      "__INCLUDE_LEVEL__",
      "__DATE__",
      "__TIME__",
      "__TIMESTAMP__",
      "__has_attribute",
      "__has_cpp_attribute",
      "__has_c_attribute",
      "__has_builtin",
      "__has_feature",
      "__has_extension",
      "__has_warning",
      "__has_embed",
      "__is_identifier",
      "__has_declspec_attribute",
      "__is_target_arch",
      "__is_target_os",
      "__building_module",
  };
  return kBuiltins.count(name) != 0;
}

Truth EvaluateCondition(const std::string& condition, ConditionContext& context) {
  std::vector<Token> tokens;
  if (!Tokenizer(condition, context).Run(&tokens) || tokens.empty()) return Truth::kUnknown;
  std::vector<Token> expanded;
  // Expands every identifier before anything is evaluated, so the context may be asked about
  // macros in operands that don't affect the result.
  if (!Expander(context).Expand(tokens, 0, &expanded)) return Truth::kUnknown;
  Value value;
  if (!Evaluator(expanded).Run(&value)) return Truth::kUnknown;
  return value.truth();
}

}  // namespace orlix
