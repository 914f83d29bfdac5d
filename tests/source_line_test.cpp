/*
 * Table-driven tests that follow source text through each stage of reading directives: cutting it
 * into lines, blanking comments, parsing one directive, and taking a header name from a macro's
 * replacement. The last two tests put a whole text through DirectiveScanner, where these steps
 * have to work together. LogicalLines and Scan both feed an object, call Finish and only then read
 * what was gathered. Results are flattened into short strings, by Describe for directives, so that
 * a table can hold the expected value as a literal and a failure prints readably.
 */
#include "depend/source_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace orlix {
namespace {

// The lines of contents, fed in blocks of blockSize bytes.
std::vector<std::string> LogicalLines(const std::string& contents, size_t blockSize) {
  std::vector<std::string> lines;
  // Each line is recorded as "number:text", so a wrong count shows up as well as wrong text. The
  // callback's third argument plays no part in these cases.
  LineSplitter splitter([&](std::string* text, uint32_t number, bool) {
    lines.push_back(std::to_string(number) + ":" + *text);
  });
  // blockSize must not be 0, or the loop would never advance. The last block is cut to what
  // remains: 5 bytes in blocks of 3 go in as 3 and 2. Empty contents feed nothing, and only Finish
  // is called.
  for (size_t at = 0; at < contents.size(); at += blockSize)
    splitter.Feed(contents.data() + at, std::min(blockSize, contents.size() - at));
  // Needed for a last line without a newline: in "one\ntwo" nothing before the end shows that
  // "two" is complete.
  splitter.Finish();
  return lines;
}

TEST(LineSplitter, CutsLinesAsTheCompilerReadsThem) {
  const std::string c450(450, 'c');
  struct Case {
    const char* name;
    // A std::string because the NUL case is built with its length, 14; from a plain literal it
    // would stop at the first NUL, after "#inc".
    std::string contents;
    std::vector<std::string> lines;
  } cases[] = {
      {"empty file", "", {}},
      {"plain lines", "one\ntwo\n", {"1:one", "2:two"}},
      {"empty lines", "\n\nx\n", {"1:", "2:", "3:x"}},
      {"no final newline", "one\ntwo", {"1:one", "2:two"}},
      {"CR LF line ends", "one\r\ntwo\r\n", {"1:one", "2:two"}},
      {"a lone CR ends a line", "one\rtwo\n", {"1:one", "2:two"}},
      {"CR CR LF", "a\r\r\nb", {"1:a", "2:", "3:b"}},
      {"long CR LF line", c450 + "\r\n", {"1:" + c450}},
      {"NUL bytes are dropped", std::string("#inc\0lude\0\n\0x\n", 14), {"1:#include", "2:x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Whatever the blocks: a CR LF or a line split between two reads.
    for (size_t block : {size_t{1}, size_t{2}, size_t{3}, size_t{65536}}) {
      // Blocks of 1 put every CR and its LF into separate calls of Feed, while 65536 takes each of
      // these cases in one call.
      SCOPED_TRACE(block);
      EXPECT_EQ(LogicalLines(c.contents, block), c.lines);
    }
  }
}

TEST(StripComments, RemovesCommentsAsTheCompilerDoes) {
  struct Case {
    std::string line;
    bool openBefore;
    std::string stripped;
    bool openAfter;
  } cases[] = {
      {"a // b", false, "a ", false},
      {"// all", false, "", false},
      {"a /* b */ c", false, "a   c", false},
      {"/* one */x/* two */y", false, " x y", false},
      {"x // a /* b */", false, "x ", false},
      {"x /* open", false, "x ", true},  // goes on into the next line
      {"still */ y", true, "  y", false},
      {"all inside", true, "", true},
      {"/*/ x */y", false, " y", false},
      {"a/**/b", false, "a b", false},
      {"\"a//b\" c", false, "\"a//b\" c", false},  // no comment inside a string
      {"s = \"/*\"; x", false, "s = \"/*\"; x", false},
      {"c = '\\'' // d", false, "c = '\\'' ", false},
      {"#include <a//b.h> // c", false, "#include <a//b.h> ", false},
      {"x < y // z", false, "x < y ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string line = c.line;
    // The flag goes in and out: it tells whether the line starts inside a comment and then whether
    // the next one does.
    bool open = c.openBefore;
    StripComments(&line, &open);
    EXPECT_EQ(line, c.stripped);
    EXPECT_EQ(open, c.openAfter);
  }
}

// Sums up a directive in one string. The names are indexed by the value of kind, so they must stay
// in the order of DirectiveKind's enumerators.
std::string Describe(const Directive& d) {
  static const char* const kNames[] = {"include", "define", "define()", "undef",   "if",
                                       "ifdef",   "ifndef", "elif",     "elifdef", "elifndef",
                                       "else",    "endif",  "once"};
  std::string text = kNames[static_cast<int>(d.kind)];
  // The number is the kind of include: in the tables below, 0 for a quoted name, 1 for one in
  // angle brackets and 3 for an operand still to be expanded.
  if (d.kind == DirectiveKind::kInclude)
    return text + " " + std::to_string(d.include.kind) + " " + d.include.name;
  // Empty parts are left out, so "#define EMPTY" gives "define EMPTY" with no brackets.
  if (!d.macro.empty()) text += " " + d.macro;
  if (!d.text.empty()) text += " [" + d.text + "]";
  return text;
}

// Leftovers are judged by directive: text after a header name rejects the #include, but "#ifndef
// A_H extra" keeps A_H. An #ifdef without a name is still accepted, since dropping it would leave
// its #endif without a partner. A function-like macro keeps its parameter list at the front of the
// text, as in "(x) ((x) + 1)".
TEST(ParseDirective, AcceptsTheDirectivesThatMatter) {
  const std::string longName(300, 'n');
  struct Case {
    std::string line;
    std::string directive;  // "" for none
  } cases[] = {
      {"#include <stdio.h>", "include 1 stdio.h"},
      {"   #  include \"uart.h\"  ", "include 0 uart.h"},
      {"#include<reg.h>", "include 1 reg.h"},
      {"#include \"  x.h  \"", "include 0 x.h"},
      // Names with a directory part, and blanks inside, are ordinary.
      {"#include \"../cJSON.c\"", "include 0 ../cJSON.c"},
      {"#include <a\\b>", "include 1 a\\b"},
      {"#include \"my file.h\"", "include 0 my file.h"},
      {"\f#\vinclude <a.h>\f", "include 1 a.h"},
      {"#include \"a\tb.h\"", "include 0 a\tb.h"},
      {"#include \"a.h\" x", ""},
      {"#INCLUDE \"a.h\"", ""},
      {"#import \"a.h\"", ""},
      {"#includes \"a.h\"", ""},
      {"#include \"\"", ""},
      {"#include <>", ""},
      {"#include <a*b>", ""},
      {"#include <a<b>", ""},
      {"#include <stdio.h", ""},  // no closing delimiter
      {"#include", ""},
      {"#", ""},
      {"", ""},
      {"#include \"" + longName + "\"", "include 0 " + longName},  // held whole
      // Through a macro: whatever follows after a blank.
      {"#include LUA_USER_H", "include 3 LUA_USER_H"},
      {"#  include\tCONFIG(x) ", "include 3 CONFIG(x)"},
      {"#includeLUA_USER_H", ""},
      {"#define X 1", "define X [1]"},
      {"# define\tEMPTY", "define EMPTY"},
      {"#define F(x) ((x) + 1)", "define() F [(x) ((x) + 1)]"},
      {"#define G (x)", "define G [(x)]"},  // a blank before "(": object-like
      {"#define", ""},
      {"#define 1x", ""},
      {"#undef X", "undef X"},
      {"#if defined(A) && B > 2", "if [defined(A) && B > 2]"},
      {"#ifdef A", "ifdef A"},
      {"#ifndef A_H extra", "ifndef A_H"},
      {"#ifdef", "ifdef"},  // without a name: a condition not known
      {"#elif X", "elif [X]"},
      {"#elifdef Y", "elifdef Y"},
      {"#elifndef Y", "elifndef Y"},
      {"#else", "else"},
      {"#endif // A_H", "endif"},
      {"#pragma once", "once"},
      {"#pragma pack(1)", ""},
      {"#error no", ""},
      {"#line 4", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Directive d;
    bool parsed = ParseDirective(c.line, &d);
    // d is described only after a successful parse; a rejected line counts as "".
    EXPECT_EQ(parsed ? Describe(d) : std::string(), c.directive);
  }
}

// The replacement must be a header name and nothing more, apart from blanks around it. Another
// macro's name, such as OTHER, is refused here rather than looked up.
TEST(HeaderNameOf, TakesReplacementsThatNameAHeader) {
  struct Case {
    std::string replacement;
    std::string header;  // kind and name; "" for none
  } cases[] = {
      {"\"ltests.h\"", "0 ltests.h"},
      {" <sys/config.h> ", "1 sys/config.h"},
      {"1", ""},
      {"\"a.h\" extra", ""},
      {"OTHER", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.replacement);
    IncludeDirective include;
    EXPECT_EQ(HeaderNameOf(c.replacement, &include)
                  ? std::to_string(include.kind) + " " + include.name
                  : std::string(),
              c.header);
  }
}

// Gives each directive as "line description" and, if guard is not null, also stores the guard the
// scanner found, empty for none.
std::vector<std::string> Scan(const std::string& text, std::string* guard = nullptr) {
  DirectiveScanner scanner;
  scanner.Feed(text.data(), text.size());
  scanner.Finish();
  std::vector<std::string> seen;
  for (const Directive& d : scanner.result().directives)
    seen.push_back(std::to_string(d.line) + " " + Describe(d));
  if (guard != nullptr) *guard = scanner.result().guard;
  return seen;
}

TEST(DirectiveScanner, SplicesLinesAndSkipsCommentsAsTheCompilerDoes) {
  const std::string text =
      "#include \"a.h\"\n"
      "int x; /* #include \"not.h\" */\n"
      "#if defined(A) && \\\n"
      "    defined(B)\n"
      "/*\n#include \"inside.h\"\n#endif\n*/\n"
      "const char* s = \"/*\";\n"
      "#define LONG 1 + \\  \n 2\r\n"
      "// a comment that goes on \\\n#include \"hidden.h\"\n"
      "#endif\n";
  EXPECT_EQ(Scan(text),
            (std::vector<std::string>{"1 include 0 a.h", "3 if [defined(A) &&     defined(B)]",
                                      "10 define LONG [1 +  2]", "14 endif"}));
}

// A guard allows a header to be passed over whole once its macro is defined, so it may be reported
// only if nothing but comments and blank lines stands outside the group. An #else would hold text
// for just that case, so it rules the guard out too.
TEST(DirectiveScanner, FindsTheGuardThatWrapsAWholeFile) {
  struct Case {
    const char* name;
    std::string text;
    std::string guard;
  } cases[] = {
      {"#ifndef", "/* licence */\n#ifndef A_H\n#define A_H\n#if X\n#endif\n#endif\n\n", "A_H"},
      {"#if !defined", "#if !defined ( B_H )\n#define B_H\nint b;\n#endif // B_H\n", "B_H"},
      {"code before", "int x;\n#ifndef A_H\n#define A_H\n#endif\n", ""},
      {"code after", "#ifndef A_H\n#define A_H\n#endif\nint x;\n", ""},
      {"an #else", "#ifndef A_H\n#define A_H\n#else\n#endif\n", ""},
      {"two groups", "#ifndef A_H\n#endif\n#ifndef B_H\n#endif\n", ""},
      {"never closed", "#ifndef A_H\n#define A_H\n", ""},
      {"#ifdef", "#ifdef A_H\n#endif\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string guard;
    Scan(c.text, &guard);
    EXPECT_EQ(guard, c.guard);
  }
}

}  // namespace
}  // namespace orlix
