/*
 * Pins down the rules for text records and project trees that pass between the library and its
 * host. A record is a buffer, an allocated size and a length; the first tests show when it counts
 * as holding text and how String copies, grows and releases one. The DocumentAccess tests look up
 * elements and attributes in a small tree that SetUp builds anew for each of them. The last two
 * tests cover case-insensitive comparison and TextPool, whose records must stay intact while more
 * texts are added.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "boundary/host_string.h"
#include "boundary/project_node.h"
#include "host/document.h"

namespace orlix {
namespace {

// The initialisers are buffer, allocated size, length. With length 0 the buffer still reads "abc",
// yet the record does not count as holding text: holding needs a length as well as a buffer.
TEST(HostStringRules, ReadingAndHoldingText) {
  char text[] = "abc";
  struct Case {
    HostString s;
    const char* reads;
    bool holds;
  } cases[] = {
      {{text, 4, 3}, "abc", true},
      {{text, 0, 3}, "", false},  // no buffer: reads "" whatever text holds
      {{text, 4, 0}, "abc", false},
      {{nullptr, 0, 0}, "", false},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(ReadText(c.s), c.reads);
    EXPECT_EQ(HoldsText(c.s), c.holds);
  }
}

TEST(HostStringOwned, AssignCopiesIntoAnExactBuffer) {
  String s;
  s.Assign("hello");
  EXPECT_STREQ(s.text(), "hello");
  EXPECT_EQ(s.length(), 5u);
  EXPECT_EQ(s.allocated(), 6u);
  EXPECT_EQ(s.record()->text, s.text());

  // The source lies inside the buffer being replaced, so it must be copied before that buffer
  // goes. "ello" then takes 4 + 1 = 5 bytes.
  s.Assign(s.text() + 1);  // its own text
  EXPECT_STREQ(s.text(), "ello");
  EXPECT_EQ(s.allocated(), 5u);

  // Null leaves no buffer at all, not a one-byte empty text. The cast selects the overload for C
  // strings.
  s.Assign(static_cast<const char*>(nullptr));
  EXPECT_EQ(s.allocated(), 0u);
  EXPECT_EQ(s.length(), 0u);
  EXPECT_EQ(s.record()->text, nullptr);
}

TEST(HostStringOwned, AssignFromAnotherRecordCopiesItsLength) {
  char bytes[] = "abcdef";
  String s("old");
  // The record's length decides, not the terminator: 3 of the 6 characters are copied, and 3 + 1
  // bytes allocated.
  s.Assign(HostString{bytes, 7, 3});
  EXPECT_STREQ(s.text(), "abc");
  EXPECT_EQ(s.allocated(), 4u);

  s.Assign(HostString{bytes, 0, 3});  // holds no text
  EXPECT_EQ(s.allocated(), 0u);
  EXPECT_STREQ(s.text(), "");
}

TEST(HostStringOwned, AppendGrowsToTwiceTheNeed) {
  String s("abcde");
  s.Append("");  // fits: old length + 0 + 1 == 6
  EXPECT_EQ(s.allocated(), 6u);
  s.Append("xyz");
  EXPECT_EQ(s.allocated(), (5u + 3u + 1u) * 2u);
  EXPECT_STREQ(s.text(), "abcdexyz");
  s.Append("123456789");  // 8 + 9 + 1 = 18 fits in place
  EXPECT_EQ(s.allocated(), 18u);
  EXPECT_STREQ(s.text(), "abcdexyz123456789");
  // 17 + 17 + 1 = 35 exceeds the 18 allocated, so the buffer is replaced while the source still
  // points into the old one.
  s.Append(s.text());  // its own text, growing
  EXPECT_STREQ(s.text(), "abcdexyz123456789abcdexyz123456789");
}

TEST(HostStringOwned, FreesItsOwnBufferWhateverTheRecordHolds) {
  char foreign[] = "host's";
  String s("ours");
  // A hook may rewrite the record; releasing must not free the host's buffer
  // (the sanitizer run would report a bad free) and must not leak ours.
  *s.record() = HostString{foreign, 7, 6};
  s.Release();
  EXPECT_EQ(s.record()->text, nullptr);
  EXPECT_STREQ(foreign, "host's");
}

class DocumentAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = doc_.Add(nullptr, "OrlixProject");
    doc_.Add(root_, nullptr);  // a name without a buffer
    file_ = doc_.Add(root_, "File");
    doc_.Add(root_, "file");
    second_ = doc_.Add(root_, "File");
    doc_.SetAttribute(file_, "FileType", "12abc");
    doc_.SetAttribute(file_, "Blank", " -3");
    doc_.SetAttribute(file_, "Empty", nullptr);
    doc_.SetAttribute(file_, "Huge", "99999999999");
    doc_.SetAttribute(file_, "Tiny", "-99999999999");
    doc_.SetAttribute(file_, "FileType", "7");  // a later duplicate is never found
    doc_.SetAttribute(file_, nullptr, "nameless");
  }
  Document doc_;
  ProjectNode* root_;
  ProjectNode* file_;
  ProjectNode* second_;
};

TEST_F(DocumentAccess, ChildrenAndSiblingsByExactName) {
  EXPECT_EQ(FirstChild(root_, "File"), file_);
  EXPECT_EQ(NextSibling(file_, "File"), second_);
  EXPECT_EQ(NextSibling(second_, "File"), nullptr);
  EXPECT_NE(FirstChild(root_, "file"), nullptr);
  EXPECT_STREQ(Name(FirstChild(root_, "file")), "file");
  EXPECT_EQ(FirstChild(root_, "FILE"), nullptr);
  // Asking for "" differs from asking for no name: the call without a name returns the first child
  // whatever it is called, here the nameless one.
  EXPECT_EQ(FirstChild(root_, ""), nullptr);  // the nameless element never matches
  EXPECT_STREQ(Name(FirstChild(root_)), "");
  EXPECT_EQ(FirstChild(file_), nullptr);
}

TEST_F(DocumentAccess, AttributesAndTheirIntegerReading) {
  struct Case {
    const char* name;
    const char* text;  // null: absent
    int32_t number;
  } cases[] = {
      {"FileType", "12abc", 12},
      {"Blank", " -3", -3},
      {"Empty", "", 0},
      {"Missing", nullptr, 0},
      {"Huge", "99999999999", INT32_MAX},
      {"Tiny", "-99999999999", INT32_MIN},
      {"filetype", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts at -1 so that the expected 0 for a missing or empty attribute proves that the number
    // was written.
    int32_t number = -1;
    const char* text = AttributeInt(file_, c.name, &number);
    if (c.text == nullptr) {
      EXPECT_EQ(text, nullptr);
    } else {
      EXPECT_STREQ(text, c.text);
    }
    EXPECT_EQ(number, c.number);
    // Compares pointers, not characters: both functions must return the same stored text, or both
    // null.
    EXPECT_EQ(Attribute(file_, c.name), text);
  }
  EXPECT_EQ(Attribute(root_, "FileType"), nullptr);  // no attributes at all
  EXPECT_EQ(AttributeInt(root_, "FileType", nullptr), nullptr);
}

TEST(CaseFolding, ComparesAsciiLettersOnly) {
  EXPECT_TRUE(EqualsIgnoreCase("OrlixProject", "orlixPROJECT"));
  EXPECT_TRUE(EqualsIgnoreCase("", ""));
  EXPECT_FALSE(EqualsIgnoreCase("File", "Files"));
  EXPECT_FALSE(EqualsIgnoreCase("Files", "File"));
  // These two differ by 0x20, just as an upper-case letter differs from its lower-case one, so
  // folding by that bit alone would wrongly match them.
  EXPECT_FALSE(EqualsIgnoreCase("[", "{"));  // not letters
}

TEST(TextPool, EveryTextStaysAsItWasAddedWhateverComesAfter) {
  // Lengths around and far past what one block holds, added many times.
  TextPool pool;
  // Records are checked only after all 400 additions, against separate copies, so a block that
  // moved or was overwritten later would show.
  std::vector<std::pair<HostString, std::string>> added;
  for (int round = 0; round < 40; ++round) {
    for (size_t length : {0u, 1u, 15u, 16u, 4095u, 16384u, 16385u, 65535u, 65536u, 200000u}) {
      const std::string text(length, static_cast<char>('a' + (round + length) % 26));
      added.emplace_back(pool.Add(text), text);
    }
  }
  for (const auto& [record, text] : added) {
    // An empty text still gets its terminator, so allocated is 1 and length 0, and the record
    // holds no text.
    ASSERT_EQ(HoldsText(record), !text.empty());
    EXPECT_EQ(record.length, text.size());
    EXPECT_EQ(record.allocated, text.size() + 1);
    EXPECT_EQ(ReadText(record), text);
  }
  EXPECT_FALSE(HoldsText(pool.Add(static_cast<const char*>(nullptr))));
}

}  // namespace
}  // namespace orlix
