// Job slots as make shares them: MAKEFLAGS read and written, the plan of
// where orlixmake's slots come from, and the pipe it offers its tools.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "host/job_slots.h"
#include "tests/support/test_support.h"

namespace orlix {
namespace {

// Tests how job slots are shared with make, from text to pipe. ReadMakeFlags takes the jobserver
// and the job count out of MAKEFLAGS, and PlanSlots decides from them, the user's -j and the
// processor count whether to use an inherited jobserver. OfferedMakeFlags writes the flags that
// tools are given, which ReadMakeFlags must be able to read back. OfferedSlots makes the FIFO
// behind them, holds its tokens and removes it when destroyed.
TEST(JobSlots, ReadsMakeFlagsAsMakeWritesThem) {
  struct Case {
    const char* name;
    const char* makeflags;
    std::string auth;
    // Zero means that no count was given, also for a bare -j.
    int jobs;
  } cases[] = {
      {"make 4.3", " -j4 --jobserver-auth=3,4", "3,4", 4},
      {"make 4.3 with flags of its own", "ks -j8 --jobserver-auth=5,6", "5,6", 8},
      {"make 4.4's fifo", " -j4 --jobserver-auth=fifo:/tmp/GMfifo12", "fifo:/tmp/GMfifo12", 4},
      {"a fifo with a blank in its path", " -j2 --jobserver-auth=fifo:/tmp/a\\ b", "fifo:/tmp/a b",
       2},
      {"the older name", " -j3 --jobserver-fds=3,4", "3,4", 3},
      {"the last one counts", " --jobserver-auth=3,4 --jobserver-auth=5,6", "5,6", 0},
      {"a fifo wins over descriptors after it", " --jobserver-auth=fifo:/x --jobserver-auth=-1,-1",
       "fifo:/x", 0},
      {"-j alone: no limit and no jobserver", " -j", "", 0},
      {"none", "s", "", 0},
      {"a variable of make's command line is no flag", " -j2 -- X=--jobserver-auth=9,9", "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MakeFlags flags = ReadMakeFlags(c.makeflags);
    EXPECT_EQ(flags.auth, c.auth);
    EXPECT_EQ(flags.jobs, c.jobs);
  }
}

TEST(JobSlots, OffersItsFifoInPlaceOfWhatItInherited) {
  struct Case {
    const char* name;
    const char* inherited;
    // The FIFO comes first and -1,-1 last. A reader that takes the last one finds no usable
    // descriptors, while ReadMakeFlags prefers the FIFO.
    std::string offered;
  } cases[] = {
      {"nothing inherited", "", " -j4 --jobserver-auth=fifo:/t/slots --jobserver-auth=-1,-1"},
      {"make's own jobserver replaced, its flags kept", "ks -j8 --jobserver-auth=3,4 --no-silent",
       "ks --no-silent -j4 --jobserver-auth=fifo:/t/slots --jobserver-auth=-1,-1"},
      {"variables stay at the end", " -j2 -- CC=gcc\\ -m32",
       " -j4 --jobserver-auth=fifo:/t/slots --jobserver-auth=-1,-1 -- CC=gcc\\ -m32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string offered = OfferedMakeFlags(c.inherited, 4, "fifo:/t/slots");
    EXPECT_EQ(offered, c.offered);
    EXPECT_EQ(ReadMakeFlags(offered).auth, "fifo:/t/slots");
  }
  // The blank in the path must be escaped in writing and unescaped in reading, or the path would
  // end at "/t/a".
  EXPECT_EQ(ReadMakeFlags(OfferedMakeFlags("", 2, "fifo:/t/a b")).auth, "fifo:/t/a b");
}

TEST(JobSlots, AnExplicitJobsCountWinsOverAnInheritedJobserver) {
  struct Case {
    const char* name;
    // Zero means that the user gave no -j.
    int jobsGiven;
    const char* makeflags;
    int jobs;
    std::string inherited;
  } cases[] = {
      {"alone: one per processor", 0, nullptr, 6, ""},
      {"alone with -j", 3, nullptr, 3, ""},
      {"under make -j4", 0, " -j4 --jobserver-auth=3,4", 4, "3,4"},
      {"under make -j4, with -j2", 2, " -j4 --jobserver-auth=3,4", 2, ""},
      {"make without a jobserver", 0, "s", 6, ""},
      {"a jobserver without -j", 0, " --jobserver-auth=fifo:/x", 6, "fifo:/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With 6 processors, a count of 6 in the table shows that neither -j nor make gave one. Under
    // make -j4 the plan is 4 with make's jobserver; a -j2 of the user's own makes it 2 and drops
    // the jobserver.
    const SlotPlan plan = PlanSlots(c.jobsGiven, c.makeflags, 6);
    EXPECT_EQ(plan.jobs, c.jobs);
    EXPECT_EQ(plan.inherited, c.inherited);
  }
}

// Where the pipe goes: straight into a TMPDIR where no one else can remove
// or swap it, into a private directory of its own elsewhere; either way,
// nothing is left.
TEST(JobSlots, TheOfferedPipeHoldsItsTokensAndGoesAway) {
  const struct {
    const char* name;
    mode_t mode;  // of TMPDIR
    bool ownDirectory;
  } cases[] = {
      {"private", 0700, false},
      {"shared, sticky", 01777, false},
      {"shared, not sticky", 0777, true},
      {"writable by the group", 0770, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir tmp;
    // Set by chmod, because the umask does not apply to it and the group and other bits arrive as
    // given.
    ASSERT_EQ(chmod(tmp.path().c_str(), c.mode), 0);
    ASSERT_EQ(setenv("TMPDIR", tmp.path().c_str(), 1), 0);
    std::string error, path;
    {
      std::unique_ptr<OfferedSlots> slots = OfferedSlots::Create(&error);
      ASSERT_NE(slots, nullptr) << error;
      ASSERT_EQ(slots->auth().compare(0, 5, "fifo:"), 0);
      path = slots->auth().substr(5);
      // True when the FIFO's parent is not TMPDIR itself, which means that a directory was made
      // for it.
      EXPECT_EQ(path.substr(0, path.rfind('/')) != tmp.path(), c.ownDirectory) << path;
      struct stat st;
      ASSERT_EQ(stat(path.c_str(), &st), 0);
      EXPECT_TRUE(S_ISFIFO(st.st_mode));
      EXPECT_EQ(st.st_mode & 0777, 0600u);
      ASSERT_TRUE(slots->Fill(3));
      // A tool opens it by its path, as make 4.4 does, and takes what is there.
      const int tool = open(path.c_str(), O_RDONLY | O_NONBLOCK);
      ASSERT_GE(tool, 0);
      char tokens[8];
      // Eight bytes are asked for and three come back, one for each slot filled in.
      EXPECT_EQ(read(tool, tokens, sizeof tokens), 3);
      // A read of 0 would mean that no writer holds the pipe. The -1 shows that the slots object
      // keeps it open, so a tool waits for a token instead of seeing the end.
      EXPECT_EQ(read(tool, tokens, sizeof tokens), -1);  // none left, and no end either
      close(tool);
    }
    // Taken back before the checks below, so that later tests in this process do not use a
    // directory that is gone.
    unsetenv("TMPDIR");
    EXPECT_FALSE(test::Exists(path));
    // Also catches a private directory left behind after its FIFO was removed.
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
  }
}

}  // namespace
}  // namespace orlix
