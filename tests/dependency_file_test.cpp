/*
 * Feeds dependency text to a DependencyFileParser through Feed, then checks what Finish returns
 * and what prerequisites() lists. A table of small texts pins down the syntax, and two further
 * tests cover size: a large input that must be accepted and inputs past kMostKept that must be
 * refused. Each text gets a new parser, and the list is read only after Finish.
 */
#include "depend/dependency_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace orlix {
namespace {

TEST(DependencyFile, ReadsRulesAsMakeDoes) {
  struct Case {
    const char* name;
    // A std::string, not a C string, so that a row can hold a NUL byte; that row passes its length
    // of 10 explicitly.
    std::string text;
    bool valid;
    std::vector<std::string> listed;
  } cases[] = {
      {"one line", "obj/a.o: src/a.c inc/a.h\n", true, {"src/a.c", "inc/a.h"}},
      {"continued lines", "a.o: a.c \\\n  b.h \\\r\n c.h\n", true, {"a.c", "b.h", "c.h"}},
      {"escaped blanks", "a.o: dir\\ with\\ blanks/h.h\n", true, {"dir with blanks/h.h"}},
      {"a backslash before an escaped blank", "a.o: x\\\\\\ y.h\n", true, {"x\\ y.h"}},
      {"two backslashes before a blank end the name", "a.o: x\\\\ y.h\n", true, {"x\\", "y.h"}},
      {"dollars", "a.o: $$HOME/h.h\n", true, {"$HOME/h.h"}},
      {"an escaped hash and a comment", "a.o: a\\#b.h # c.h\n", true, {"a#b.h"}},
      {"Windows paths", "a.o: C:\\src\\a.c C:\\inc\\a.h\n", true, {"C:\\src\\a.c", "C:\\inc\\a.h"}},
      {"phony rules of -MP", "a.o: a.c b.h\nb.h:\n", true, {"a.c", "b.h"}},
      {"several targets", "a.o a.d : a.c\n", true, {"a.c"}},
      {"no final line end", "a.o: a.c", true, {"a.c"}},
      {"CR LF line ends", "a.o: a.c \\\r\n b.h\r\nb.h:\r\n", true, {"a.c", "b.h"}},
      {"a CR inside a name",
       "a.o: we\rird.c odd\r\\\n x.h\r\r\n",
       true,
       {"we\rird.c", "odd\r", "x.h\r"}},
      {"not a dependency file", "this is not one\n", false, {}},
      {"nothing", "", false, {}},
      {"binary bytes", std::string("a.o: a\0.c\n", 10), false, {}},
      {"a prerequisite with its own", "a.o: b.h: c.h\n", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DependencyFileParser parser;
    // Two blocks split in the middle, which makes no difference.
    size_t half = c.text.size() / 2;
    // "a.o: a.c" arrives as "a.o:" and " a.c", so the parser has to carry its state from one call
    // to the next. For the empty text both calls pass zero bytes.
    parser.Feed(c.text.data(), half);
    parser.Feed(c.text.data() + half, c.text.size() - half);
    EXPECT_EQ(parser.Finish(), c.valid);
    if (c.valid) {
      EXPECT_EQ(parser.prerequisites(), c.listed);
    }
  }
}

TEST(DependencyFile, TakesALongLineAndAHugeFileInStride) {
  DependencyFileParser parser;
  const std::string head = "a.o: ";
  parser.Feed(head.data(), head.size());
  // 1,048,576 bytes without a blank; the blank that opens the first " x.h" ends the name.
  const std::string name(1 << 20, 'n');
  parser.Feed(name.data(), name.size());
  const std::string many = " x.h \\\n";
  for (int i = 0; i < 100000; ++i) parser.Feed(many.data(), many.size());
  ASSERT_TRUE(parser.Finish());
  // The long name plus 100000 times "x.h": repeated names are not merged. The size is asserted
  // first because the next line indexes the list.
  ASSERT_EQ(parser.prerequisites().size(), 100001u);
  EXPECT_EQ(parser.prerequisites()[0], name);
}

TEST(DependencyFile, ListsMoreThanACompileReadsAsNone) {
  // Fed as a file is read, in blocks; each row past the bound, which a
  // kept list would be many times over in memory.
  const std::string manyShort = [] {
    std::string line;
    // Two bytes a name make a text of only an eighth of kMostKept, so this row is refused only if
    // the bound counts more than the characters of the names.
    for (size_t i = 0; i < DependencyFileParser::kMostKept / 16; ++i) line += " x";
    return line;
  }();
  const struct {
    const char* name;
    std::string after;  // after "a.o:"
  } cases[] = {
      {"one line of short names", manyShort},
      {"one endless name", " " + std::string(DependencyFileParser::kMostKept + 1, 'n')},
      {"endless backslashes", " " + std::string(DependencyFileParser::kMostKept + 1, '\\')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DependencyFileParser parser;
    parser.Feed("a.o:", 4);
    for (size_t at = 0; at < c.after.size(); at += 65536)
      parser.Feed(c.after.data() + at, std::min<size_t>(65536, c.after.size() - at));
    EXPECT_FALSE(parser.Finish());
    // A refusal leaves no partial list behind, even though names were read before the bound was
    // reached.
    EXPECT_TRUE(parser.prerequisites().empty());
  }
}

}  // namespace
}  // namespace orlix
