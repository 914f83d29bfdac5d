// orlixmake's cache file: the build logs' tables and the library's bytes in
// one file read where it lies. Whatever stands in its place, nothing is
// read outside it and nothing that is not the file as written is believed:
// the worst a hostile file does is a decision made afresh.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/cache_layout.h"
#include "host/cache_store.h"
#include "host/hash64.h"
#include "host/host_files.h"
#include "host/log_index.h"
#include "tests/support/host_run.h"
#include "tests/support/test_support.h"

namespace orlix {
namespace {

namespace fs = std::filesystem;

// The first line a file must begin with to be taken as the cache. Its size goes to ParseCacheFile,
// and kHead below is worked out from it, so a header line longer than 24 bytes would need another
// kHead.
const std::string kHeader = std::string(kCacheFormat.header) + "\n";

// One output without inputs and one with three, so that both an empty and a filled input list go
// through the table.
std::map<std::string, LogEntry> Entries() {
  std::map<std::string, LogEntry> entries;
  entries["Debug/a.o"].command = "gcc -c a.c -o Debug/a.o";
  entries["Debug/a.o"].identity = {1104, 1700000000123456789};
  entries["Debug/app"].command = "gcc Debug/a.o Debug/b.o -o Debug/app";
  entries["Debug/app"].identity = {20480, 1700000000223456789};
  entries["Debug/app"].inputs = {"Debug/a.o", "Debug/b.o", "/usr/lib/libm.a"};
  return entries;
}

// Two tables differ only in their key. The state says 3 lines while Entries holds 2 outputs, so a
// reader that mixed up the two counts would be noticed.
std::string Table(const std::string& key) {
  LogFileState state;
  state.identity = {2049, 77, 300, 1700000000, 1700000001};
  state.lines = 3;
  state.bytes = 300;
  return FormatLogIndex(key, state, Entries());
}

// The file as written: two logs' tables and the library's bytes.
std::string File() {
  CacheContents contents;
  const std::string first = Table("/p/Debug/.orlixmake_log"),
                    second = Table("/q/Debug/.orlixmake_log");
  // The parts are views, not copies: first and second are named so that their bytes live until
  // FormatCacheFile has read them.
  contents.logs = {first, second};
  contents.library = "the library's own bytes";
  return FormatCacheFile(kHeader, contents);
}

// Overwrites sizeof(T) bytes in place, whatever the alignment of at. The caller keeps at +
// sizeof(T) within the string, and names T where the width of the field matters, as a plain 3
// would be written as an int.
template <typename T>
void Put(std::string* bytes, size_t at, T value) {
  std::memcpy(&(*bytes)[at], &value, sizeof value);
}

// Where the head begins, and the sum over it again after an edit of it,
// as a writer that means harm would leave it.
constexpr size_t kHead = 24;  // the header line, 19 bytes, aligned
// The sum stands at kHead + 8 and covers the bytes from kHead + 16 up to the library's part, whose
// offset is read from kHead + 40. Call it after the edit, since it sums what the file holds now.
// An offset past the end does no harm: substr stops at the end of the file.
void Resum(std::string* file) {
  uint64_t libraryAt;
  std::memcpy(&libraryAt, file->data() + kHead + 40, 8);
  Put(file, kHead + 8, Hash64(std::string_view(*file).substr(kHead + 16, libraryAt - kHead - 16)));
}

// With a header of 19 bytes the head starts at 24, the next multiple of 8. The parts given back
// point into file, which is why their alignment can be measured from file.data() and why file has
// to outlive contents.
TEST(CacheFile, HoldsEachPartOnAnEightByteBoundaryAndGivesItBack) {
  const std::string file = File();
  CacheContents contents;
  ASSERT_TRUE(ParseCacheFile(file, kHeader.size(), &contents));
  ASSERT_EQ(contents.logs.size(), 2u);
  EXPECT_EQ(contents.logs[0], Table("/p/Debug/.orlixmake_log"));
  EXPECT_EQ(contents.logs[1], Table("/q/Debug/.orlixmake_log"));
  EXPECT_EQ(contents.library, "the library's own bytes");
  for (std::string_view part : {contents.logs[0], contents.logs[1], contents.library})
    EXPECT_EQ((part.data() - file.data()) % 8, 0);
}

// Edits without Resum may be caught by the sum alone; those with it must be caught by the checks
// of the numbers themselves. The sum ends where the library's part begins, so an appended byte has
// to be noticed by the file's length.
TEST(CacheFile, RefusesAFileThatIsNotAsItWasWritten) {
  struct Case {
    const char* name;
    std::function<void(std::string*)> edit;
  } cases[] = {
      {"random bytes after the header",
       [](std::string* f) {
         for (size_t i = kHeader.size(); i < f->size(); ++i) (*f)[i] = char(i * 131 + 7);
       }},
      {"a byte of a table changed", [](std::string* f) { (*f)[kHead + 120] ^= 1; }},
      {"a byte appended", [](std::string* f) { f->push_back('\0'); }},
      {"the other byte order", [](std::string* f) { Put<uint32_t>(f, kHead + 16, 0x04030201); }},
      {"the other word size",
       [](std::string* f) { Put<uint32_t>(f, kHead + 20, sizeof(void*) == 8 ? 4 : 8); }},
      {"a table past the end, summed again",
       [](std::string* f) {
         // The first table's offset, set to 2^40. Only the comparison with the file's size can
         // refuse it once the sum fits again.
         Put<uint64_t>(f, kHead + 48, uint64_t{1} << 40);
         Resum(f);
       }},
      {"a table of 1 GB, summed again",
       [](std::string* f) {
         // The eight bytes after that offset are the same table's size; here the start is good and
         // only the end lies outside.
         Put<uint64_t>(f, kHead + 56, uint64_t{1} << 30);
         Resum(f);
       }},
      {"more tables than the file holds, summed again",
       [](std::string* f) {
         // The number of tables. Each takes an offset and a size of 8 bytes, and 2^60 times 16 is
         // 2^64, which wraps to 0 in 64 bits: a bound checked by multiplying would let this count
         // pass.
         Put<uint64_t>(f, kHead + 32, uint64_t{1} << 60);
         Resum(f);
       }},
      {"the library's part past the end",
       [](std::string* f) {
         Put<uint64_t>(f, kHead + 40, uint64_t{f->size()} + 8);
         Resum(f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh file for each case, so that edits do not add up.
    std::string file = File();
    c.edit(&file);
    CacheContents contents;
    EXPECT_FALSE(ParseCacheFile(file, kHeader.size(), &contents));
    // A refusal must leave nothing behind that a caller could take for a part of the file.
    EXPECT_TRUE(contents.logs.empty() && contents.library.empty());
  }
  const std::string whole = File();
  // Every proper prefix, the empty one included. Cuts within the library's part leave all summed
  // bytes as they were, so the sum cannot be what refuses them.
  for (size_t size = 0; size < whole.size(); ++size) {
    CacheContents contents;
    // Copied, so that a read past the cut is one past the allocation.
    const std::string cut = whole.substr(0, size);
    EXPECT_FALSE(ParseCacheFile(cut, kHeader.size(), &contents)) << "cut at " << size;
  }
}

TEST(LogTable, FindsEachOutputsCommandIdentityAndInputs) {
  const std::string bytes = Table("/p/Debug/.orlixmake_log");
  LogIndex index;
  ASSERT_TRUE(index.Open(bytes));
  EXPECT_EQ(index.key(), "/p/Debug/.orlixmake_log");
  EXPECT_EQ(index.size(), 2u);
  EXPECT_EQ(index.state().lines, 3u);
  EXPECT_EQ(index.state().identity, (os::FileIdentity{2049, 77, 300, 1700000000, 1700000001}));
  for (const auto& [output, entry] : Entries()) {
    SCOPED_TRACE(output);
    uint64_t hash = 0;
    OutputIdentity identity;
    ASSERT_TRUE(index.Find(output, &hash, &identity));
    // The table gives back a hash of the command, not its text, so the comparison is with
    // HashCommand of the original.
    EXPECT_EQ(hash, HashCommand(entry.command));
    EXPECT_EQ(identity, entry.identity);
    EXPECT_EQ(index.InputsOf(output), entry.inputs);
  }
  uint64_t hash = 0;
  OutputIdentity identity;
  // Debug/b.o is in the table only as an input of Debug/app, and Debug/a. is only the beginning of
  // an output's name; a look-up must match a whole output name.
  EXPECT_FALSE(index.Find("Debug/b.o", &hash, &identity));
  EXPECT_FALSE(index.Find("Debug/a.", &hash, &identity));
  EXPECT_TRUE(index.InputsOf("Debug/b.o").empty());
}

// Nothing is summed again here: Open has to refuse each number by its own checks. A key length of
// all ones is the hard one, as adding it to an offset wraps round to a small number that seems to
// fit.
TEST(LogTable, RefusesNumbersThatWouldReadOutsideIt) {
  // Offsets into the table's head and its first entry.
  constexpr size_t kCount = 56, kBuckets = 60, kKeyLength = 72, kEntryPathLength = 96 + 36,
                   kEntryInputsAt = 96 + 40, kBucketsAt = 88;
  struct Case {
    const char* name;
    std::function<void(std::string*)> edit;
  } cases[] = {
      {"a path of 1 GB", [](std::string* t) { Put<uint32_t>(t, kEntryPathLength, 1u << 30); }},
      {"inputs past the end", [](std::string* t) { Put<uint32_t>(t, kEntryInputsAt, ~0u); }},
      {"a key past the end", [](std::string* t) { Put<uint64_t>(t, kKeyLength, ~uint64_t{0}); }},
      {"as many entries as buckets", [](std::string* t) { Put<uint32_t>(t, kCount, 4); }},
      {"buckets that are no power of two", [](std::string* t) { Put<uint32_t>(t, kBuckets, 3); }},
      {"no bucket", [](std::string* t) { Put<uint32_t>(t, kBuckets, 0); }},
      {"more buckets than bytes", [](std::string* t) { Put<uint32_t>(t, kBuckets, 1u << 31); }},
      {"a bucket naming an entry past the last",
       [](std::string* t) {
         // Where the buckets lie is read from the table's head. The first bucket is then made to
         // say 3, which names neither of the two entries.
         uint64_t table;
         std::memcpy(&table, t->data() + kBucketsAt, 8);
         Put<uint32_t>(t, table, 3);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = Table("/p/Debug/.orlixmake_log");
    c.edit(&bytes);
    LogIndex index;
    EXPECT_FALSE(index.Open(bytes));
  }
  // Cut anywhere, a table is refused, or read within what is left.
  const std::string whole = Table("/p/Debug/.orlixmake_log");
  for (size_t size = 0; size < whole.size(); ++size) {
    const std::string cut = whole.substr(0, size);
    LogIndex index;
    // Unlike a cut cache file, a cut table may be accepted. The answers are not compared then; the
    // look-ups run only for the reads they make.
    if (!index.Open(cut)) continue;
    uint64_t hash = 0;
    OutputIdentity identity;
    index.Find("Debug/app", &hash, &identity);
    index.InputsOf("Debug/app");
  }
}

// The store over a file in the configuration's place: what it takes from
// each content, without a library to hand its part to.
TEST(CacheStore, TakesOnlyItsOwnFileAsWrittenAndNothingThroughALink) {
  // The contents fall into three groups. Only the whole file gives tables; a missing, damaged or
  // older file gives none but may be replaced; anything that is not the tool's own makes Load
  // fail, so that it is not overwritten. The link to /dev/zero would never come to an end if it
  // were followed and read whole.
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> place;
    bool loads;      // Load says the file may be used or written afresh
    bool hasTables;  // what it read stands for the logs
  } cases[] = {
      {"as written", [](const std::string& p) { test::WriteFile(p, File()); }, true, true},
      {"nothing", [](const std::string&) {}, true, false},
      {"cut short", [](const std::string& p) { test::WriteFile(p, File().substr(0, 100)); }, true,
       false},
      {"its header alone", [](const std::string& p) { test::WriteFile(p, kHeader); }, true, false},
      {"another version's",
       [](const std::string& p) { test::WriteFile(p, "# orlixmake deps 1\n"); }, true, false},
      {"a file of the user's", [](const std::string& p) { test::WriteFile(p, "my notes\n"); },
       false, false},
      {"a link to /dev/zero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); },
       false, false},
      {"a directory", [](const std::string& p) { fs::create_directory(p); }, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string path = HostFilesIn(dir.path()).cache;
    c.place(path);
    CacheStore store;
    std::string error;
    EXPECT_EQ(store.Load(nullptr, dir.path(), 1 << 20, &error), c.loads) << error;
    // The key is that of the first table in File(), so finding it shows that the tables were
    // really taken.
    EXPECT_EQ(store.IndexOf("/p/Debug/.orlixmake_log") != nullptr, c.hasTables);
    if (!c.loads) {
      EXPECT_NE(error.find("not orlixmake's dependency cache"), std::string::npos);
    }
  }
}

// A build whose cache file is replaced, after a header changed, by each
// hostile content: the check still finds what the change made out of date.
TEST(CacheStore, AHostileFileLeavesTheDecisionExact) {
  const std::vector<std::pair<const char*, std::function<std::string()>>> contents = {
      {"random bytes",
       [] {
         std::string bytes = kHeader;
         // The right header stands before these bytes, so the file passes as the tool's own and
         // its body has to be refused.
         for (int i = 0; i < 4096; ++i) bytes.push_back(char(i * 37 + 11));
         return bytes;
       }},
      {"cut in half", [] { return std::string(); }},
      {"the other byte order",
       [] {
         std::string file = File();
         Put<uint32_t>(&file, kHead + 16, 0x04030201);
         return file;
       }},
  };
  // An empty content is a marker: the real cache exists only after the first build, so its half is
  // made below from what that build wrote.
  for (const auto& [name, content] : contents) {
    SCOPED_TRACE(name);
    test::TempDir dir;
    const std::string project = test::CopyOfExample(dir);
    ASSERT_EQ(test::Orlixmake(project, {"build"}).exitCode, 0);
    const std::string cache = HostFilesIn(project + "Debug").cache;
    std::string bytes = content();
    if (bytes.empty()) {
      bytes = test::ReadFile(cache);
      bytes.resize(bytes.size() / 2);
    }
    // The added line end changes the header's size too, so the change does not rest on the file's
    // time alone. It comes after the build, which makes the objects that include the header out of
    // date.
    test::WriteFile(project + "src/greet.h", test::ReadFile(project + "src/greet.h") + "\n");
    test::WriteFile(cache, bytes);
    const test::Outcome check = test::Orlixmake(project, {"check"});
    // Exit code 1 says something is out of date. Naming greet.c and main.c but not counter.cpp
    // shows an exact decision: believing the bad cache could miss the first two, and giving up on
    // it by rebuilding everything would name the third.
    EXPECT_EQ(check.exitCode, 1) << check.output;
    EXPECT_NE(check.output.find("src/greet.c"), std::string::npos) << check.output;
    EXPECT_NE(check.output.find("src/main.c"), std::string::npos) << check.output;
    EXPECT_EQ(check.output.find("src/counter.cpp"), std::string::npos) << check.output;
    const test::Outcome build = test::Orlixmake(project, {"build"});
    EXPECT_EQ(build.exitCode, 0) << build.output;
    // The build has to recover by itself: the next check finds nothing left to do, without the bad
    // cache being removed by hand.
    EXPECT_EQ(test::Orlixmake(project, {"check"}).exitCode, 0);
  }
}

}  // namespace
}  // namespace orlix
