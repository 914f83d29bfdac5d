// orlixmake's own files: what is ours, what is not, and that nothing that is
// not ours is read whole, blocked on, followed or written over.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "host/own_file.h"
#include "tests/support/test_support.h"

namespace orlix {
namespace {

namespace fs = std::filesystem;

// Exercises the functions that open, replace, remove and lock orlixmake's own files, using one
// made-up format throughout. ClassifyOwnFile is tested on plain strings, while the rest runs on
// real files in a temporary directory. What exists is judged first, by its kind and its first
// bytes, and only then read, written or removed. Most disk tests therefore keep a victim file
// beside the one under test and read it again at the end to show that it was not touched. This
// recognizer accepts a first line of exactly "7", standing for a header of an older kind.
bool StartsWithSeven(const std::string& line) { return line == "7"; }

// The label that error texts quote, the header line that marks a file as ours, and the test for
// older first lines. A file that only the last one accepts is stale, not ours: it may be replaced
// but its body is not used.
const OwnFormat kFormat = {"test file", "# orlixmake test 2", StartsWithSeven};

TEST(OwnFile, TellsOursFromWhatIsNot) {
  struct Case {
    const char* name;
    std::string start;
    // The size of the whole file, given apart from start because start may be only its beginning.
    // The header is 18 characters and its newline makes 19, so "body" brings a whole file to 23.
    uint64_t size;
    OwnState state;
  } cases[] = {
      {"ours", "# orlixmake test 2\nbody", 23, OwnState::kOurs},
      {"ours, header alone", "# orlixmake test 2\n", 19, OwnState::kOurs},
      {"ours, too large", "# orlixmake test 2\nbody", 1 << 20, OwnState::kStale},
      {"empty", "", 0, OwnState::kStale},
      {"another version", "# orlixmake test 1\nbody", 23, OwnState::kStale},
      {"another file of ours", "# orlixmake log 2\n", 18, OwnState::kStale},
      {"what an older orlixmake wrote", "7\nbody", 6, OwnState::kStale},
      {"ours, torn in its header", "# orlixmake test 2", 18, OwnState::kStale},
      {"a user's file", "my notes\n", 9, OwnState::kForeign},
      {"zeros", std::string(64, '\0'), 1 << 30, OwnState::kForeign},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With a limit of 4096, a file of 1 << 20 bytes with our header is stale, but one of 1 << 30
    // zeros is foreign: a large size never turns a stranger's file into one that may be replaced.
    EXPECT_EQ(ClassifyOwnFile(kFormat, c.start, c.size, 4096), c.state);
  }
}

class OwnFileOnDisk : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) { return dir_ / name; }
  test::TempDir dir_;
};

TEST_F(OwnFileOnDisk, OpensOnlyARegularFileOfOursWithoutFollowingOrBlocking) {
  const std::string victim = Path("victim.txt");
  // The victim starts with our own header, so an Open that followed the link would report kOurs
  // and the case would fail.
  test::WriteFile(victim, "# orlixmake test 2\nnot to be touched\n");
  struct Case {
    const char* name;
    // A plain function pointer is enough, as none of the lambdas captures anything; the paths come
    // in as arguments.
    void (*make)(const std::string& path, const std::string& victim);
    OwnState state;
    const char* said;  // in error()
  } cases[] = {
      {"missing", [](const std::string&, const std::string&) {}, OwnState::kMissing, ""},
      {"a symbolic link to a file of ours",
       [](const std::string& p, const std::string& v) { fs::create_symlink(v, p); },
       OwnState::kForeign, " is a symbolic link, not orlixmake's test file"},
      {"a FIFO", [](const std::string& p, const std::string&) { mkfifo(p.c_str(), 0644); },
       OwnState::kForeign, " is a FIFO, not orlixmake's test file"},
      {"a directory", [](const std::string& p, const std::string&) { fs::create_directory(p); },
       OwnState::kForeign, " is a directory, not orlixmake's test file"},
      {"a user's file", [](const std::string& p, const std::string&) { test::WriteFile(p, "x\n"); },
       OwnState::kForeign, " is a file that orlixmake did not write, not orlixmake's test file"},
      {"a sparse file of ours, far too large",
       [](const std::string& p, const std::string&) {
         test::WriteFile(p, "# orlixmake test 2\n");
         // Extends the file to 1 GiB without writing the data, so the case is quick to set up. Its
         // header is ours, and only the size beyond 4096 makes it stale.
         ASSERT_EQ(truncate(p.c_str(), off_t{1} << 30), 0);
       },
       OwnState::kStale, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path("own" + std::to_string(n++));
    c.make(path, victim);
    // Both modes must give the same answer. For the FIFO, an ordinary blocking open to read would
    // wait for a writer that never comes and hang the test.
    for (bool write : {false, true}) {
      OwnFile file;
      EXPECT_EQ(file.Open(path, kFormat, 4096, write), c.state);
      EXPECT_NE(file.error().find(c.said), std::string::npos) << file.error();
      EXPECT_FALSE(file.open());  // nothing stays open that is not ours
    }
  }
  EXPECT_EQ(test::ReadFile(victim), "# orlixmake test 2\nnot to be touched\n");
}

TEST_F(OwnFileOnDisk, ReadsAndAppendsToOneOfOurs) {
  const std::string path = Path("own");
  test::WriteFile(path, "# orlixmake test 2\nfirst\ntorn");
  OwnFile file;
  ASSERT_EQ(file.Open(path, kFormat, 4096, true), OwnState::kOurs);
  EXPECT_EQ(file.body(), "first\ntorn");
  const uint64_t opened = file.identity().size;
  // The offset counts from the end of the header: 6 bytes keep "first\n" and drop the 4 of "torn".
  // Without the cut, the next line would be joined to the torn one.
  ASSERT_TRUE(file.TruncateBody(6));
  ASSERT_TRUE(file.Append("second\n"));
  // Once written, the file as it is now: its torn line gone, a line added.
  EXPECT_EQ(file.identity().size, opened - 4 + 7);
  file.Close();
  EXPECT_EQ(test::ReadFile(path), "# orlixmake test 2\nfirst\nsecond\n");
}

TEST_F(OwnFileOnDisk, ReplacesOnlyWhatIsOursAndNeverThroughALink) {
  const std::string victim = Path("victim.txt");
  test::WriteFile(victim, "the user's\n");
  std::string error;

  const std::string linked = Path("linked");
  fs::create_symlink(victim, linked);
  // The refusal must come from the link itself. Renaming a new file over it would leave the victim
  // whole but destroy the link, which the is_symlink check below would show.
  EXPECT_FALSE(ReplaceOwnFile(linked, kFormat, "body\n", &error));
  EXPECT_NE(error.find("is a symbolic link"), std::string::npos) << error;
  EXPECT_FALSE(ReplaceOwnFile(victim, kFormat, "body\n", &error));
  EXPECT_NE(error.find("is a file that orlixmake did not write"), std::string::npos) << error;
  EXPECT_FALSE(RemoveOwnFile(victim, kFormat));
  EXPECT_EQ(test::ReadFile(victim), "the user's\n");
  EXPECT_TRUE(fs::is_symlink(linked));

  // A link planted where the temporary file would go is passed over, not
  // followed.
  const std::string path = Path("own");
  for (int serial = 0; serial < 3; ++serial)
    fs::create_symlink(victim,
                       path + ".new-" + std::to_string(getpid()) + "-" + std::to_string(serial));
  // Nothing exists at path yet, so this call creates the file; the next one replaces a file that
  // is already ours.
  ASSERT_TRUE(ReplaceOwnFile(path, kFormat, "body\n", &error)) << error;
  EXPECT_EQ(test::ReadFile(path), "# orlixmake test 2\nbody\n");
  ASSERT_TRUE(ReplaceOwnFile(path, kFormat, "again\n", &error)) << error;
  EXPECT_EQ(test::ReadFile(path), "# orlixmake test 2\nagain\n");
  EXPECT_EQ(test::ReadFile(victim), "the user's\n");
  EXPECT_TRUE(RemoveOwnFile(path, kFormat));
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(OwnFileOnDisk, ReplacingOneRemovesTheTemporariesThatKilledRunsLeftOfItAlone) {
  // A process that has ended, and this one, which runs.
  const pid_t child = fork();
  // _exit ends the child at once, without running the exit handlers or flushing the output buffers
  // that it inherited from the test process.
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  // Reaping matters: until then the ended child is a zombie whose process id still counts as
  // existing. Afterwards its id stands for a run that is gone.
  waitpid(child, nullptr, 0);
  const std::string ended = std::to_string(child), runs = std::to_string(getpid());
  const std::string victim = Path("victim.txt");
  test::WriteFile(victim, "the user's\n");
  enum Kind { kFile, kLink, kDirectory };
  const struct {
    std::string name;
    Kind kind;
    // Only a regular file named own.new-, an ended process id, a dash and a decimal serial may go.
    // A malformed serial, a missing part, another file's name, a link or a directory keeps the
    // entry.
    bool stays;
  } cases[] = {
      {"own.new-" + ended + "-0", kFile, false},
      {"own.new-" + ended + "-17", kFile, false},
      {"own.new-" + runs + "-5", kFile, true},  // another run writing its own
      {"own.new-" + ended + "-0x", kFile, true},
      {"own.new-" + ended, kFile, true},
      {"own.new--0", kFile, true},
      {"other.new-" + ended + "-0", kFile, true},
      {"own.new-" + ended + "-1", kLink, true},
      {"own.new-" + ended + "-2", kDirectory, true},
  };
  for (const auto& c : cases) {
    if (c.kind == kFile) test::WriteFile(Path(c.name), "# orlixmake test 2\nhalf");
    if (c.kind == kLink) fs::create_symlink(victim, Path(c.name));
    if (c.kind == kDirectory) fs::create_directory(Path(c.name));
  }
  std::string error;
  ASSERT_TRUE(ReplaceOwnFile(Path("own"), kFormat, "body\n", &error)) << error;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // symlink_status looks at the entry itself, so the link is judged by its own presence and not
    // by its target's.
    EXPECT_EQ(fs::exists(fs::symlink_status(Path(c.name))), c.stays);
  }
  EXPECT_EQ(test::ReadFile(victim), "the user's\n");
  EXPECT_EQ(test::ReadFile(Path("own")), "# orlixmake test 2\nbody\n");
}

TEST_F(OwnFileOnDisk, ALockIsOursOnceTakenAndRefusedWhereItIsNot) {
  const std::string path = Path("lock");
  OwnFile first, second;
  ASSERT_TRUE(first.OpenLock(path, kFormat)) << first.error();
  // By the time the lock is held the file has our header, so a later OpenLock recognizes it as
  // ours.
  ASSERT_TRUE(first.TryLock()) << first.error();
  EXPECT_EQ(test::ReadFile(path), "# orlixmake test 2\n");
  ASSERT_TRUE(second.OpenLock(path, kFormat)) << second.error();
  // Both objects belong to this process, so the lock must exclude a second open of the file and
  // not just another process.
  EXPECT_FALSE(second.TryLock());
  EXPECT_EQ(second.error(), "");  // held, not failed
  // Waiting: said once, and ended by the signal that the pause tells of.
  int said = 0, pauses = 0;
  // The second callback is the pause between attempts. It returns false twice and true the third
  // time, which ends the wait as interrupted while first still holds the lock.
  EXPECT_EQ(WaitForLock(
                &second, [&said] { ++said; }, [&pauses] { return ++pauses == 3; }),
            LockWait::kInterrupted);
  EXPECT_EQ(said, 1);
  EXPECT_EQ(pauses, 3);
  // Here the pause itself frees the lock by closing first and asks to go on, so the next attempt
  // takes it. A null first callback means that nothing is announced.
  EXPECT_EQ(WaitForLock(&second, nullptr,
                        [&first] {
                          first.Close();
                          return false;
                        }),
            LockWait::kTaken);

  const std::string victim = Path("victim.txt");
  test::WriteFile(victim, "the user's\n");
  fs::create_symlink(victim, Path("linked"));
  mkfifo(Path("fifo").c_str(), 0644);
  for (const char* name : {"linked", "fifo", "victim.txt"}) {
    SCOPED_TRACE(name);
    OwnFile lock;
    EXPECT_FALSE(lock.OpenLock(Path(name), kFormat));
    EXPECT_NE(lock.error().find(", not orlixmake's test file"), std::string::npos);
  }
  EXPECT_EQ(test::ReadFile(victim), "the user's\n");
}

}  // namespace
}  // namespace orlix
