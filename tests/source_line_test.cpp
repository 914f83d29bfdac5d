#include "depend/source_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace orlix {
namespace {

// The lines of contents, fed in blocks of blockSize bytes.
std::vector<std::string> LogicalLines(const std::string& contents, size_t blockSize,
                                      bool hashLinesOnly = false) {
  std::vector<std::string> lines;
  LineSplitter splitter(hashLinesOnly, [&](std::string* text, uint32_t number) {
    lines.push_back(std::to_string(number) + ":" + *text);
  });
  for (size_t at = 0; at < contents.size(); at += blockSize)
    splitter.Feed(contents.data() + at, std::min(blockSize, contents.size() - at));
  splitter.Finish();
  return lines;
}

TEST(LineSplitter, CutsLinesAsTheCompilerReadsThem) {
  const std::string c450(450, 'c');
  struct Case {
    const char* name;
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
      SCOPED_TRACE(block);
      EXPECT_EQ(LogicalLines(c.contents, block), c.lines);
    }
  }
  EXPECT_EQ(LogicalLines("a\n#b\nc # d\n\n#", 4, true),
            (std::vector<std::string>{"2:#b", "3:c # d", "5:#"}));
}

TEST(StripComments, RemovesCommentsOfOneLine) {
  struct Case {
    std::string line;
    std::string stripped;
  } cases[] = {
      {"a // b", "a "},
      {"// all", ""},
      {"a /* b */ c", "a  c"},
      {"/* one */x/* two */y", "xy"},
      {"/* c */ x // d", " x // d"},  // a line comment after a block comment stays
      {"x // a /* b */", "x "},
      {"x /* open", "x /* open"},  // unterminated stays
      {"/*/ x */y", "y"},
      {"/*/", "/*/"},  // the */ overlapping the /* does not close it
      {"a/**/b", "ab"},
      {"\"a//b\"", "\"a"},  // markers inside quotes count too
      {"no comment", "no comment"},
      {"a/*x*//*y*/b", "ab"},
      {"/*a*/*/", "*/"},  // what a removal joins is not looked at again
      {"/*x*//*", "/*"},
      {"#/**/#/**/#/**/", "###"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string line = c.line;
    StripComments(&line);
    EXPECT_EQ(line, c.stripped);
  }
}

TEST(ParseIncludeLine, AcceptsExactlyTheDirectiveGrammar) {
  const std::string longName(300, 'n');
  struct Case {
    std::string line;
    bool directive;
    int32_t kind;
    std::string name;
  } cases[] = {
      {"#include <stdio.h>", true, kAngled, "stdio.h"},
      {"   #  include \"uart.h\"  ", true, kQuoted, "uart.h"},
      {"#include<reg.h>", true, kAngled, "reg.h"},
      {"#include \"  x.h  \"", true, kQuoted, "x.h"},
      // Names with a directory part, and blanks inside, are ordinary.
      {"#include \"sub/uart.h\"", true, kQuoted, "sub/uart.h"},
      {"#include \"../cJSON.c\"", true, kQuoted, "../cJSON.c"},
      {"#include <a\\b>", true, kAngled, "a\\b"},
      {"#include \"my file.h\"", true, kQuoted, "my file.h"},
      // A tab, a form feed and a vertical tab are blanks, as to the compiler.
      {"\t#include \"a.h\"", true, kQuoted, "a.h"},
      {"#\tinclude\t\"a.h\"", true, kQuoted, "a.h"},
      {"#include \"a.h\"\t", true, kQuoted, "a.h"},
      {"\f#\vinclude <a.h>\f", true, kAngled, "a.h"},
      {"#include \"\ta.h \"", true, kQuoted, "a.h"},
      {"#include \"a\tb.h\"", true, kQuoted, "a\tb.h"},
      {"#include \"a.h\" x", false, 0, ""},
      {"#INCLUDE \"a.h\"", false, 0, ""},
      {"#import \"a.h\"", false, 0, ""},
      {"#includes \"a.h\"", false, 0, ""},
      {"#include \"a.h\" // why", true, kQuoted, "a.h"},
      {"/* c */ #include \"a.h\"", true, kQuoted, "a.h"},
      {"#include \"a.h\" /* c */", true, kQuoted, "a.h"},
      {"#include/* c */\"a.h\"", true, kQuoted, "a.h"},
      {"/* c */ #include \"a.h\" // d", false, 0, ""},
      {"#include \"\"", false, 0, ""},
      {"#include <>", false, 0, ""},
      {"#include \"   \"", false, 0, ""},
      {"#include \"a\"", true, kQuoted, "a"},
      {"#include <a\"b>", true, kAngled, "a\"b"},
      {"#include \"a>b\"", true, kQuoted, "a>b"},
      {"#include <a*b>", false, 0, ""},
      {"#include <a<b>", false, 0, ""},
      {"#include <stdio.h", false, 0, ""},  // no closing delimiter
      {"#include \"a.h", false, 0, ""},
      {"#include \"a//b.h\"", false, 0, ""},  // the comment cuts the name
      {"#include", false, 0, ""},
      {"#", false, 0, ""},
      {"", false, 0, ""},
      {"#include \"" + longName + "\"", true, kQuoted, longName},  // held whole
      // Through a macro: whatever follows after a blank.
      {"#include LUA_USER_H", true, kMacro, "LUA_USER_H"},
      {"#  include\tCONFIG(x) ", true, kMacro, "CONFIG(x)"},
      {"#includeLUA_USER_H", false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string line = c.line;
    IncludeDirective d;
    ASSERT_EQ(ParseIncludeLine(&line, &d), c.directive);
    if (!c.directive) continue;
    EXPECT_EQ(d.kind, c.kind);
    EXPECT_EQ(d.name, c.name);
  }
}

TEST(ParseDefineLine, TakesMacrosThatStandForAHeader) {
  struct Case {
    std::string line;
    bool definition;
    std::string macro;
    int32_t kind;
    std::string name;
  } cases[] = {
      {"#define LUA_USER_H \"ltests.h\"", true, "LUA_USER_H", kQuoted, "ltests.h"},
      {" # define\tCONFIG <sys/config.h> ", true, "CONFIG", kAngled, "sys/config.h"},
      {"#define X\"a.h\"", true, "X", kQuoted, "a.h"},
      {"#define F(x) \"a.h\"", false, "", 0, ""},  // function-like
      {"#define X 1", false, "", 0, ""},
      {"#define X \"a.h\" extra", false, "", 0, ""},
      {"#define \"a.h\"", false, "", 0, ""},
      {"#defineX \"a.h\"", false, "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    MacroDefinition d;
    ASSERT_EQ(ParseDefineLine(c.line, &d), c.definition);
    if (!c.definition) continue;
    EXPECT_EQ(d.name, c.macro);
    EXPECT_EQ(d.include.kind, c.kind);
    EXPECT_EQ(d.include.name, c.name);
  }
}

TEST(DirectiveScanner, ListsIncludesAndDefinitionsWithTheirLines) {
  DirectiveScanner scanner;
  const std::string text =
      "#include \"a.h\"\n"
      "int x; /* #include \"not.h\" */\n"
      "#define H <h.h>\n"
      "#include H\r\n"
      "/*\n#include \"inside.h\"\n*/\n";
  scanner.Feed(text.data(), text.size());
  scanner.Finish();
  std::vector<std::string> seen;
  for (const Directive& d : scanner.directives()) {
    seen.push_back(std::to_string(d.line) + (d.define ? " define " + d.macro + " " : " ") +
                   std::to_string(d.include.kind) + " " + d.include.name);
  }
  EXPECT_EQ(seen,
            (std::vector<std::string>{"1 0 a.h", "3 define H 1 h.h", "4 3 H", "6 0 inside.h"}));
}

}  // namespace
}  // namespace orlix
