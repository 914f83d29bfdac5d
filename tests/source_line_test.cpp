#include "depend/source_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os.h"
#include "tests/support/test_support.h"

namespace orlix {
namespace {

std::vector<std::string> LogicalLines(const std::string& contents) {
  test::TempDir dir;
  test::WriteFile(dir / "lines.c", contents);
  os::FileTime time;
  os::TextFile file;
  EXPECT_TRUE(file.Open(dir / "lines.c", &time));
  std::vector<std::string> lines;
  std::string line;
  while (ReadLogicalLine(file, &line)) lines.push_back(line);
  return lines;
}

TEST(ReadLogicalLine, JoinsPiecesIntoLinesOfAnyLength) {
  const std::string a198(198, 'a'), b199(199, 'b'), c450(450, 'c'), d398(398, 'd');
  struct Case {
    const char* name;
    std::string contents;
    std::vector<std::string> lines;
  } cases[] = {
      {"empty file", "", {}},
      {"plain lines", "one\ntwo\n", {"one", "two"}},
      {"empty lines", "\n\nx\n", {"", "", "x"}},
      {"no final newline", "one\ntwo", {"one", "two"}},
      {"198 and newline: one piece", a198 + "\nz\n", {a198, "z"}},
      {"199 and newline: two pieces", b199 + "\nz\n", {b199, "z"}},
      {"450: three pieces", c450 + "\nz\n", {c450, "z"}},
      {"twice 199 and newline", d398 + "\nz\n", {d398, "z"}},
      {"199 at the end of the file", b199, {b199}},
      {"CR LF line ends", "one\r\ntwo\r\n", {"one", "two"}},
      {"a lone CR stays", "one\rtwo\n", {"one\rtwo"}},
      {"long CR LF line", c450 + "\r\n", {c450}},
      {"longer than any read", std::string(70000, 'e') + "\nz\n", {std::string(70000, 'e'), "z"}},
      {"a NUL ends what its piece gives", std::string("ab\0cd\nxy\n", 9), {"ab", "xy"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LogicalLines(c.contents), c.lines);
  }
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
      {"#include \"sub/uart.h\"", false, 0, ""},
      {"#include \"my file.h\"", false, 0, ""},
      {"\t#include \"a.h\"", false, 0, ""},
      {"#\tinclude \"a.h\"", false, 0, ""},
      {"#include \"a.h\"\t", false, 0, ""},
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
      {"#include \"a\tb.h\"", true, kQuoted, "a\tb.h"},  // a tab is an ordinary character
      {"#include <a\"b>", true, kAngled, "a\"b"},
      {"#include \"a>b\"", true, kQuoted, "a>b"},
      {"#include <a*b>", false, 0, ""},
      {"#include <a\\b>", false, 0, ""},
      {"#include <a<b>", false, 0, ""},
      {"#include <stdio.h", false, 0, ""},  // no closing delimiter
      {"#include \"a.h", false, 0, ""},
      {"#include \"a//b.h\"", false, 0, ""},  // the comment cuts the name
      {"#include", false, 0, ""},
      {"#", false, 0, ""},
      {"", false, 0, ""},
      {"#include \"" + longName + "\"", true, kQuoted, longName},  // held whole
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

}  // namespace
}  // namespace orlix
