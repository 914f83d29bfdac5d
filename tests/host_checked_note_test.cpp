// The checked note: a project file is taken as checked only while its bytes
// are those that were checked.
#include <gtest/gtest.h>

#include <string>

#include "host/checked_note.h"
#include "tests/support/test_support.h"

namespace orlix {
namespace {

// Tests the two questions that decide whether a project file is checked again: could it have
// changed without its identity showing it, and does the note on disk match this read. The first
// needs just the file's identity and the time of the read. The second goes through
// RememberChecked, which writes the note, and CheckedBefore, which holds it against the
// configuration, the identity and the variables. The steps of that test share one note path, so
// their order matters. Times count nanoseconds.
constexpr os::FileTime kSecond = 1000000000;

os::FileIdentity Modified(os::FileTime at) {
  os::FileIdentity identity;
  identity.device = 1;
  identity.inode = 2;
  identity.size = 300;
  identity.modified = at;
  identity.changed = at;
  return identity;
}

TEST(CheckedNote, AFileModifiedWithinTheClocksTickOfTheReadCouldChangeUnseen) {
  // The read falls half a second into second 1000. A whole-second time of 999, 1.5 s back, still
  // counts as unseen, while the fine time 999.500000001, less than 1 s back, does not.
  const os::FileTime read = 1000 * kSecond + 500000000;
  struct Case {
    const char* name;
    os::FileTime modified;
    bool unseen;
  } cases[] = {
      {"long before", read - 60 * kSecond, false},
      {"whole seconds, two before", 998 * kSecond, false},
      {"whole seconds, in the second before", 999 * kSecond, true},
      {"whole seconds, in the same second", 1000 * kSecond, true},
      {"fine times, a second before", read - kSecond + 1, false},
      {"fine times, within a tick", read - 1000, true},
      {"in the future", read + kSecond + 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CouldChangeUnseen(Modified(c.modified), read), c.unseen);
  }
}

TEST(CheckedNote, VouchesOnlyForTheBytesThatWereChecked) {
  test::TempDir dir;
  const std::string note = dir / ".orlixmake_checked";
  // Modified 100 s before the read and steady, so its age does not keep it from being noted.
  ProjectFileRead read{Modified(900 * kSecond + 7), 1000 * kSecond, true};
  std::string error;
  EXPECT_FALSE(CheckedBefore(note, "Debug", read, "CFLAGS=-O2", &error));
  ASSERT_TRUE(RememberChecked(note, "Debug", read, "CFLAGS=-O2", &error)) << error;
  EXPECT_TRUE(CheckedBefore(note, "Debug", read, "CFLAGS=-O2", &error));
  EXPECT_FALSE(CheckedBefore(note, "Release", read, "CFLAGS=-O2", &error));
  EXPECT_FALSE(CheckedBefore(note, "Debug", read, "CFLAGS=-O0", &error));  // another variable

  ProjectFileRead edited = read;
  edited.identity.size = 301;
  EXPECT_FALSE(CheckedBefore(note, "Debug", edited, "CFLAGS=-O2", &error));
  ProjectFileRead changing = read;
  changing.steady = false;  // changed while it was read
  EXPECT_FALSE(CheckedBefore(note, "Debug", changing, "CFLAGS=-O2", &error));

  // Just saved when it was read: not noted, so checked again.
  ProjectFileRead fresh{Modified(1000 * kSecond), 1000 * kSecond + 1, true};
  // Success here means that nothing failed, not that a note was made: the file was modified 1 ns
  // before the read.
  ASSERT_TRUE(RememberChecked(note, "Debug", fresh, "CFLAGS=-O2", &error));
  EXPECT_FALSE(CheckedBefore(note, "Debug", fresh, "CFLAGS=-O2", &error));

  // What an older orlixmake wrote is ours, written afresh; a user's file
  // in its place is not.
  test::WriteFile(note, "1.1.0\nDebug\n1 2 300 900 900\n");
  // The older text is no match, yet sets no error either: error is still empty below.
  EXPECT_FALSE(CheckedBefore(note, "Debug", read, "CFLAGS=-O2", &error));
  ASSERT_TRUE(RememberChecked(note, "Debug", read, "CFLAGS=-O2", &error)) << error;
  EXPECT_TRUE(CheckedBefore(note, "Debug", read, "CFLAGS=-O2", &error));
  EXPECT_EQ(error, "");
  test::WriteFile(note, "my notes\n");
  EXPECT_FALSE(CheckedBefore(note, "Debug", read, "CFLAGS=-O2", &error));
  EXPECT_NE(error.find("is a file that orlixmake did not write, not orlixmake's checked note"),
            std::string::npos)
      << error;
  EXPECT_FALSE(RememberChecked(note, "Debug", read, "CFLAGS=-O2", &error));
  // The refusal must leave the user's file as it was, byte for byte.
  EXPECT_EQ(test::ReadFile(note), "my notes\n");
}

}  // namespace
}  // namespace orlix
