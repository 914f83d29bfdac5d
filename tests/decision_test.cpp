// The out-of-date decision on a disk in memory: what a build looks at, what
// the cache keeps between builds, and that the cached decision always
// answers as a fresh one does.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "depend/cache_file.h"
#include "depend/identity_cache.h"
#include "depend/out_of_date.h"
#include "depend/snapshot.h"
#include "tests/support/test_support.h"
#include "tests/support/virtual_disk.h"

namespace orlix {
namespace {

using test::VirtualDisk;

constexpr os::FileTime kSecond = 1000000000;

const IncludeSearch kNoSearch;

FileQuery Query(const std::string& source, const std::string& object) {
  FileQuery query;
  query.sourcePath = source;
  query.objectPath = object;
  query.search = &kNoSearch;
  return query;
}

class Decision : public ::testing::Test {
 protected:
  // Moves the clock past the window in which a read is not kept.
  void Settle() { disk_.Advance(10 * kSecond); }

  bool Decide(Snapshot& snapshot, const FileQuery& query, Reason* reason = nullptr) {
    Reason ignored;
    return DecideFile(query, snapshot, reason != nullptr ? reason : &ignored);
  }

  std::unique_ptr<Snapshot> Build() {
    return std::unique_ptr<Snapshot>(new Snapshot(
        disk_, &cache_, [this](const DependencyMessage& m) { messages_.push_back(m); }, nullptr));
  }

  VirtualDisk disk_;
  DependencyCache cache_;
  std::vector<DependencyMessage> messages_;
};

TEST_F(Decision, LooksAtEachFileOnceAndReadsItAtMostOncePerBuild) {
  disk_.Write("common.h", "#include \"deep.h\"\n");
  disk_.Write("deep.h", "");
  for (const char* s : {"a.c", "b.c", "c.c"})
    disk_.Write(s, "#include \"common.h\"\n#include \"deep.h\"\n#include \"gone.h\"\n");
  Settle();
  for (const char* o : {"a.o", "b.o", "c.o"}) disk_.Write(o, "");
  Settle();

  std::unique_ptr<Snapshot> first = Build();
  for (const char* s : {"a", "b", "c"})
    EXPECT_FALSE(Decide(*first, Query(std::string(s) + ".c", std::string(s) + ".o")));
  // 3 sources, 2 headers, 3 objects, and gone.h looked for once.
  EXPECT_EQ(disk_.stats, 9u);
  EXPECT_EQ(disk_.reads, 5u);
  ASSERT_EQ(messages_.size(), 1u);  // gone.h, once for the build
  EXPECT_EQ(messages_[0].kind, DependencyMessage::kMissing);
  EXPECT_EQ(messages_[0].file, "gone.h");
  EXPECT_EQ(messages_[0].other, "a.c");

  // The next build looks at every file again, and reads none.
  std::unique_ptr<Snapshot> second = Build();
  for (const char* s : {"a", "b", "c"})
    EXPECT_FALSE(Decide(*second, Query(std::string(s) + ".c", std::string(s) + ".o")));
  EXPECT_EQ(disk_.stats, 18u);
  EXPECT_EQ(disk_.reads, 5u);
  EXPECT_EQ(messages_.size(), 2u);  // and says again what is still wrong

  // A header that changed is read again, and found newer.
  disk_.Write("deep.h", "/* edited */\n");
  Settle();
  std::unique_ptr<Snapshot> third = Build();
  Reason reason;
  EXPECT_TRUE(Decide(*third, Query("a.c", "a.o"), &reason));
  EXPECT_EQ(reason.kind, Reason::kNewer);
  EXPECT_EQ(reason.path, "deep.h");
  EXPECT_EQ(disk_.reads, 6u);
}

TEST_F(Decision, ReadsAgainWhatChangedTooRecentlyToTrust) {
  disk_.Write("a.c", "#include \"h.h\"\n");
  disk_.Write("h.h", "");
  disk_.Write("a.o", "");
  // Read within the window in which an edit may not change the identity.
  EXPECT_FALSE(Decide(*Build(), Query("a.c", "a.o")));
  EXPECT_EQ(disk_.reads, 2u);
  EXPECT_FALSE(Decide(*Build(), Query("a.c", "a.o")));
  EXPECT_EQ(disk_.reads, 4u);
  Settle();
  EXPECT_FALSE(Decide(*Build(), Query("a.c", "a.o")));
  EXPECT_FALSE(Decide(*Build(), Query("a.c", "a.o")));
  EXPECT_EQ(disk_.reads, 6u);  // once settled, kept
}

TEST_F(Decision, AnswersWhyAndKeepsTheObjectsRules) {
  disk_.Write("a.c", "#include \"h.h\"\n");
  disk_.Write("h.h", "");
  disk_.MakeDirectory("dir.o");
  disk_.Write("old.o", "");
  disk_.Write("new.o", "");
  disk_.SetModified("old.o", disk_.Modified("a.c") - kSecond);
  struct Case {
    const char* name;
    const char* object;
    bool outOfDate;
    Reason::Kind kind;
    const char* path;
  } cases[] = {
      {"object missing", "none.o", true, Reason::kObjectMissing, ""},
      {"object a directory", "dir.o", true, Reason::kObjectUnreadable, ""},
      {"source newer", "old.o", true, Reason::kNewer, "a.c"},
      {"current", "new.o", false, Reason::kCurrent, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reason reason;
    std::unique_ptr<Snapshot> snapshot = Build();
    EXPECT_EQ(Decide(*snapshot, Query("a.c", c.object), &reason), c.outOfDate);
    EXPECT_EQ(reason.kind, c.kind);
    EXPECT_EQ(reason.path, c.path);
  }
}

TEST_F(Decision, SaysOnceWhenAFileTimeLiesAhead) {
  disk_.Write("a.c", "#include \"h.h\"\n");
  disk_.Write("h.h", "");
  disk_.Write("a.o", "");
  disk_.SetModified("h.h", disk_.clock() + 3600 * kSecond);
  std::unique_ptr<Snapshot> snapshot = Build();
  EXPECT_TRUE(Decide(*snapshot, Query("a.c", "a.o")));
  EXPECT_TRUE(Decide(*snapshot, Query("a.c", "a.o")));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].kind, DependencyMessage::kFuture);
  EXPECT_EQ(messages_[0].file, "h.h");
  EXPECT_GE(messages_[0].number, 3599);
}

TEST_F(Decision, AFileThatIsNoRegularFileIsNotRead) {
  disk_.Write("a.c", "#include \"fifo.h\"\n#include \"later.h\"\n");
  disk_.MakeOther("fifo.h");
  disk_.Write("a.o", "");
  disk_.Write("later.h", "");  // newer than the object, behind the FIFO
  std::unique_ptr<Snapshot> snapshot = Build();
  EXPECT_TRUE(Decide(*snapshot, Query("a.c", "a.o")));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].kind, DependencyMessage::kUnreadable);
  EXPECT_EQ(disk_.reads, 2u);  // a.c and later.h
}

// Before the library compiled a File, the host may add to the command
// composed: a header that only its macro reaches counts, and one found
// nowhere under such a macro is no fault of the File's.
TEST_F(Decision, BeforeTheFirstCompileWhatTheHostMayDefineCounts) {
  disk_.Write("a.c",
              "#ifdef USE_H\n#include \"h.h\"\n#endif\n"
              "#ifdef HAVE_CONFIG_H\n#include \"config.h\"\n#endif\n");
  disk_.Write("h.h", "");
  Settle();
  disk_.Write("a.o", "");
  Settle();
  IncludeSearch composed;
  composed.commandMayDefine = true;
  FileQuery query = Query("a.c", "a.o");
  query.search = &composed;
  EXPECT_FALSE(Decide(*Build(), query));
  EXPECT_TRUE(messages_.empty());
  disk_.Write("h.h", "int edited;\n");
  Reason reason;
  EXPECT_TRUE(Decide(*Build(), query, &reason));
  EXPECT_EQ(reason.path, "h.h");
  EXPECT_TRUE(messages_.empty());
}

TEST(DecisionAbort, AnAbortEndsTheDecisionAtOnce) {
  VirtualDisk disk;
  std::string chain;
  for (int i = 0; i < 100; ++i)
    disk.Write("h" + std::to_string(i) + ".h", "#include \"h" + std::to_string(i + 1) + ".h\"\n");
  disk.Write("a.c", "#include \"h0.h\"\n");
  disk.Write("a.o", "");
  std::atomic<int32_t> abort{1};
  Snapshot snapshot(disk, nullptr, nullptr, &abort);
  Reason reason;
  EXPECT_TRUE(DecideFile(Query("a.c", "a.o"), snapshot, &reason));
  EXPECT_EQ(reason.kind, Reason::kAborted);
  EXPECT_EQ(disk.reads, 0u);
}

TEST_F(Decision, TheCacheKeptAsBytesSavesTheNextProcessEveryRead) {
  disk_.Write("a.c", "#include \"h.h\"\n#define H <x.h>\n#include H\n");
  disk_.Write("h.h", "");
  disk_.Write("a.d", "a.o: a.c h.h\n");
  disk_.Write("a.o", "");
  Settle();
  FileQuery query = Query("a.c", "a.o");
  query.dependencyFile = "a.d";
  EXPECT_FALSE(Decide(*Build(), query));
  const std::string bytes = SaveCache(cache_);

  // Another process: its cache is what the bytes say. It looks at each
  // file once (and where <x.h> was looked for in vain) and reads none, and
  // the record of a.o holds what a.d lists, so that a.d is not even looked
  // at.
  DependencyCache next;
  ASSERT_TRUE(LoadCache(bytes.data(), bytes.size(), &next));
  EXPECT_EQ(SaveCache(next), bytes);
  const size_t reads = disk_.reads;
  disk_.statsOf.clear();
  Snapshot snapshot(disk_, &next, nullptr, nullptr);
  EXPECT_FALSE(Decide(snapshot, query));
  EXPECT_EQ(disk_.reads, reads);
  EXPECT_EQ(disk_.statsOf,
            (std::map<std::string, size_t>{{"a.c", 1}, {"a.o", 1}, {"h.h", 1}, {"x.h", 1}}));

  // What a cache held before a load and its host was not handed yet is
  // still to be saved after it.
  cache_.changed = false;  // as saving leaves it
  disk_.Write("h.h", "#include \"g.h\"\n");
  Settle();
  EXPECT_TRUE(Decide(*Build(), query));
  ASSERT_TRUE(cache_.changed);
  ASSERT_TRUE(LoadCache(bytes.data(), bytes.size(), &cache_));
  EXPECT_TRUE(cache_.changed);
  EXPECT_FALSE(next.changed);  // a fresh cache holds only what its host gave it

  // Bytes that are no cache, cut short or changed anywhere, are none at
  // all.
  DependencyCache other;
  EXPECT_FALSE(LoadCache("not a cache", 11, &other));
  for (size_t at = 0; at < bytes.size(); at += 7) {
    DependencyCache cut, garbled;
    EXPECT_FALSE(LoadCache(bytes.data(), at, &cut));
    EXPECT_EQ(cut.image, nullptr);
    std::string changed = bytes;
    changed[at] = static_cast<char>(changed[at] ^ 0x5a);
    EXPECT_FALSE(LoadCache(changed.data(), changed.size(), &garbled)) << at;
    EXPECT_EQ(garbled.image, nullptr);
  }
}

// What each object was built from: the edits that times cannot see.
class Records : public ::testing::Test {
 protected:
  // a.c includes <x.h>, found in b/ of -Ia -Ib; a.o is built from them.
  void SetUp() override {
    search_.bracket = {"a", "b"};
    disk_.MakeDirectory("a");
    disk_.MakeDirectory("b");
    disk_.Write("a.c", "#include <x.h>\n#include \"h.h\"\n");
    disk_.Write("h.h", "int h;\n");
    disk_.Write(test::NativePath("b/x.h"), "int x;\n");
    disk_.Advance(10 * kSecond);
    disk_.Write("a.o", "");
    disk_.Advance(10 * kSecond);
  }

  FileQuery QueryOf() {
    FileQuery query = Query("a.c", "a.o");
    query.search = &search_;
    query.dependencyFile = dependencyFile_;
    return query;
  }

  void Compiled() {
    Snapshot snapshot(disk_, &cache_, nullptr, nullptr);
    RecordCompile(QueryOf(), snapshot, std::string());
  }

  Reason Decide(DependencyCache* cache) {
    Snapshot snapshot(disk_, cache, nullptr, nullptr);
    Reason reason;
    DecideFile(QueryOf(), snapshot, &reason);
    return reason;
  }

  os::FileTime Older() { return disk_.Modified("a.o") - 5 * kSecond; }

  IncludeSearch search_;
  std::string dependencyFile_;
  VirtualDisk disk_;
  DependencyCache cache_;
};

TEST_F(Records, AnInputWhoseIdentityChangedMakesTheObjectOutOfDateWhateverItsTime) {
  Compiled();
  ASSERT_EQ(Decide(&cache_).kind, Reason::kCurrent);
  struct Case {
    const char* name;
    std::function<void(VirtualDisk&, os::FileTime older)> edit;
    Reason::Kind kind;
    std::string path;
  } cases[] = {
      {"an older copy over it (cp -p)",
       [](VirtualDisk& d, os::FileTime older) {
         d.Write("h.h", "int old;\n");
         d.SetModified("h.h", older);
       },
       Reason::kReplaced, "h.h"},
      {"an older file renamed onto it (mv)",
       [](VirtualDisk& d, os::FileTime older) {
         d.Remove("h.h");
         d.Write("h.h", "int h;\n");
         d.SetModified("h.h", older);
       },
       Reason::kReplaced, "h.h"},
      {"its time set into the past (touch -d)",
       [](VirtualDisk& d, os::FileTime older) { d.SetModified("h.h", older); }, Reason::kReplaced,
       "h.h"},
      {"edited", [](VirtualDisk& d, os::FileTime) { d.Write("h.h", "int edited;\n"); },
       Reason::kNewer, "h.h"},
      {"its mode changed (chmod): the same identity",
       [](VirtualDisk& d, os::FileTime) { d.SetModified("h.h", d.Modified("h.h")); },
       Reason::kCurrent, ""},
      {"a new header earlier on the search path, however old",
       [](VirtualDisk& d, os::FileTime older) {
         d.Write(test::NativePath("a/x.h"), "int shadow;\n");
         d.SetModified(test::NativePath("a/x.h"), older);
       },
       Reason::kShadowed, test::NativePath("a/x.h")},
      {"the header it was built with gone",
       [](VirtualDisk& d, os::FileTime) { d.Remove(test::NativePath("b/x.h")); }, Reason::kGone,
       test::NativePath("b/x.h")},
  };
  const VirtualDisk built = disk_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    disk_ = built;
    c.edit(disk_, Older());
    Reason reason = Decide(&cache_);
    EXPECT_EQ(reason.kind, c.kind);
    EXPECT_EQ(reason.path, c.path);
    // Kept as bytes, the records answer alike in the next process.
    const std::string bytes = SaveCache(cache_);
    DependencyCache next;
    ASSERT_TRUE(LoadCache(bytes.data(), bytes.size(), &next));
    EXPECT_EQ(Decide(&next).kind, c.kind);
    EXPECT_EQ(SaveCache(next), bytes);
  }
}

TEST_F(Records, ARecordVouchesOnlyForTheObjectItWasMadeFor) {
  Compiled();
  const std::string older = SaveCache(cache_);
  struct Case {
    const char* name;
    std::function<void(VirtualDisk&)> edit;
    Reason::Kind kind;
  } cases[] = {
      {"built again, of the same size", [](VirtualDisk& d) { d.Write("a.o", ""); },
       Reason::kObjectChanged},
      {"its time set (touch)", [](VirtualDisk& d) { d.SetModified("a.o", d.clock()); },
       Reason::kObjectChanged},
      {"its mode changed, or a link made to it: the same identity",
       [](VirtualDisk& d) { d.SetModified("a.o", d.Modified("a.o")); }, Reason::kCurrent},
  };
  const VirtualDisk built = disk_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    disk_ = built;
    c.edit(disk_);
    Reason reason = Decide(&cache_);
    EXPECT_EQ(reason.kind, c.kind);
    // So too in a process that loads the cache saved before.
    DependencyCache next;
    ASSERT_TRUE(LoadCache(older.data(), older.size(), &next));
    EXPECT_EQ(Decide(&next).kind, c.kind);
  }
  // A record made once the object was built again vouches for it.
  disk_.Write("a.o", "");
  Compiled();
  EXPECT_EQ(Decide(&cache_).kind, Reason::kCurrent);
  ASSERT_TRUE(LoadCache(older.data(), older.size(), &cache_));
  Reason reason = Decide(&cache_);
  EXPECT_EQ(reason.kind, Reason::kObjectChanged);
  EXPECT_EQ(reason.path, "a.o");
}

TEST_F(Records, WithoutARecordTheTimesDecideAndAChangedSearchDirectoryShadows) {
  disk_.SetModified("h.h", Older());
  EXPECT_EQ(Decide(&cache_).kind, Reason::kCurrent);  // nothing says it was replaced
  disk_.MakeDirectory("a");  // something was made in a/, or removed from it
  Reason reason = Decide(&cache_);
  EXPECT_EQ(reason.kind, Reason::kShadowed);
  EXPECT_EQ(reason.path, "a");
}

TEST_F(Records, AnInputThatChangedWhileItsCompileRanIsNeverTrusted) {
  Snapshot snapshot(disk_, &cache_, nullptr, nullptr);
  disk_.Advance(kSecond);
  disk_.Write("h.h", "int saved while the compiler ran;\n");
  RecordCompile(QueryOf(), snapshot, std::string());
  disk_.SetModified("a.o", disk_.clock());
  EXPECT_EQ(Decide(&cache_).kind, Reason::kReplaced);
}

TEST(RecordNames, ARecordKeptAloneDropsThoseOfItsObjectNamedFromElsewhere) {
  // A workspace's build names lib's objects from the workspace, a compile
  // of one of its Files from lib.
  const std::string workspace = "w", lib = test::NativePath("w/lib");
  const std::string fromWorkspace = test::NativePath("lib/Debug/a.o");
  const std::string fromLib = test::NativePath("Debug/a.o");
  const std::string other = test::NativePath("lib/Debug/b.o");
  DependencyCache cache;
  cache.records.Keep(workspace, fromWorkspace, BuildRecords::Record());
  cache.records.Keep(workspace, other, BuildRecords::Record());
  const std::string bytes = SaveCache(cache);
  DependencyCache next;
  ASSERT_TRUE(LoadCache(bytes.data(), bytes.size(), &next));
  BuildRecords::Record compiled;
  compiled.context = 7;
  next.records.KeepAlone(lib, fromLib, compiled);

  // In this process and, kept as bytes, in the next.
  const std::string kept = SaveCache(next);
  DependencyCache third;
  ASSERT_TRUE(LoadCache(kept.data(), kept.size(), &third));
  for (const BuildRecords* records : {&next.records, &third.records}) {
    BuildRecords::View view;
    EXPECT_FALSE(records->Find(workspace, fromWorkspace, &view));
    ASSERT_TRUE(records->Find(lib, fromLib, &view));
    EXPECT_EQ(view.context(), 7u);
    EXPECT_TRUE(records->Find(workspace, other, &view));
    EXPECT_EQ(records->size(), 2u);
  }

  // Kept again by its first name, the other name's goes in turn.
  third.records.KeepAlone(workspace, fromWorkspace, BuildRecords::Record());
  BuildRecords::View view;
  EXPECT_FALSE(third.records.Find(lib, fromLib, &view));
  EXPECT_TRUE(third.records.Find(workspace, fromWorkspace, &view));
  EXPECT_EQ(third.records.size(), 2u);
  size_t visited = 0;
  third.records.ForEach([&visited](uint32_t, uint32_t, const BuildRecords::View&) { ++visited; });
  EXPECT_EQ(visited, 2u);
}

// What the compiler never reads as a file: the object settles, whether its
// record was made by its compile or by the times, while a change the
// compiler would see is still seen.
TEST_F(Records, WhatTheCompilerReadsNoFileOfSettlesAndItsRealChangeIsStillSeen) {
  struct Case {
    const char* name;
    std::function<void(VirtualDisk&)> setUp;
    std::function<void(VirtualDisk&)> change;
    Reason::Kind kind;
    std::string path;
  } cases[] = {
      {"a file beside the includer named as an angled include found on the search path",
       [](VirtualDisk& d) { d.Write("x.h", "int never_read;\n"); },
       [](VirtualDisk& d) {  // however old, earlier on the search path
         d.Write(test::NativePath("a/x.h"), "int shadow;\n");
         d.SetModified(test::NativePath("a/x.h"), d.Modified("a.o") - 100 * kSecond);
       },
       Reason::kShadowed, test::NativePath("a/x.h")},
      {"a FIFO the dependency file lists",
       [](VirtualDisk& d) {
         d.Write("a.d", "a.o: a.c h.h fifo\n");
         d.MakeOther("fifo");
       },
       [](VirtualDisk& d) { d.Remove("fifo"); }, Reason::kGone, "fifo"},
  };
  const VirtualDisk initial = disk_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool compiled : {true, false}) {
      SCOPED_TRACE(compiled ? "recorded by its compile" : "recorded by the times");
      disk_ = initial;
      DependencyCache cache;
      dependencyFile_ = "a.d";
      c.setUp(disk_);
      disk_.Advance(10 * kSecond);
      disk_.Write("a.o", "");
      disk_.Advance(10 * kSecond);
      if (compiled) {
        Snapshot snapshot(disk_, &cache, nullptr, nullptr);
        RecordCompile(QueryOf(), snapshot, std::string());
      }
      EXPECT_EQ(Decide(&cache).kind, Reason::kCurrent);
      EXPECT_EQ(Decide(&cache).kind, Reason::kCurrent);
      c.change(disk_);
      Reason reason = Decide(&cache);
      EXPECT_EQ(reason.kind, c.kind);
      EXPECT_EQ(reason.path, c.path);
    }
  }
}

// A library kept loaded: every edit of a header adds an input to the
// records, and the one it replaces is used by no record any more.
TEST_F(Records, InputsThatNoRecordUsesGoAndTheRecordsAnswerAsBefore) {
  for (int i = 0; i < 1500; ++i) {
    disk_.Write("h.h", "int h" + std::to_string(i) + ";\n");
    disk_.SetModified("h.h", Older() - i);
    disk_.Advance(kSecond);  // its compile began after the edit
    Compiled();
  }
  const size_t before = cache_.records.inputCount();
  EXPECT_GE(before, 1500u);
  const std::string bytes = SaveCache(cache_);
  cache_.records.DropUnusedInputs();
  // a.c, h.h as it is now, b/x.h, and a/x.h where <x.h> was looked for in vain.
  EXPECT_EQ(cache_.records.inputCount(), 4u) << "of " << before;
  EXPECT_EQ(SaveCache(cache_), bytes);
  EXPECT_EQ(Decide(&cache_).kind, Reason::kCurrent);
  disk_.SetModified("h.h", Older() - kSecond);
  EXPECT_EQ(Decide(&cache_).kind, Reason::kReplaced);
  disk_.Advance(kSecond);
  // Below the number that makes it look, nothing is looked for.
  Compiled();
  cache_.records.DropUnusedInputs();
  EXPECT_EQ(cache_.records.inputCount(), 5u);
}

// The searches of the commands that ran, as the driver gives them: the
// query's directories, with USE_H, which every command that ran defines.
class RanDefiningUseH : public RanSearches {
 public:
  IncludeGraph& GraphOf(const FileQuery& query, std::string_view options) override {
    asked.emplace_back(options);
    IncludeSearch search = *query.search;
    search.commandMayDefine = false;
    Directive d;
    ParseDirective("#define USE_H 1", &d);
    search.macros.push_back(d);
    return snapshot->GraphFor(search);
  }
  Snapshot* snapshot = nullptr;
  std::vector<std::string> asked;
};

TEST_F(Records, TheMacrosOfTheCommandThatRanDecideItsObjectsConditionals) {
  disk_.Write("a.c", "#ifdef USE_H\n#include \"u.h\"\n#endif\n#ifdef OTHER\n#include \"o.h\"\n#endif\n");
  for (const char* path : {"a.c", "u.h", "o.h"}) {
    if (std::string(path) != "a.c") disk_.Write(path, "");
    disk_.SetModified(path, Older());
  }
  search_.commandMayDefine = true;
  RanDefiningUseH ran;
  auto query = [&](Snapshot* snapshot) {
    ran.snapshot = snapshot;
    FileQuery q = QueryOf();
    q.ran = &ran;
    return q;
  };
  auto decide = [&](DependencyCache* cache) {
    Snapshot snapshot(disk_, cache, nullptr, nullptr);
    Reason reason;
    DecideFile(query(&snapshot), snapshot, &reason);
    return reason;
  };
  {
    Snapshot snapshot(disk_, &cache_, nullptr, nullptr);
    RecordCompile(query(&snapshot), snapshot, "cc -DUSE_H");
  }
  const struct {
    const char* name;
    const char* edited;
    Reason::Kind kind;
  } cases[] = {
      {"a header under the command's own macro", "u.h", Reason::kNewer},
      {"a header under a macro it does not define", "o.h", Reason::kCurrent},
  };
  const VirtualDisk built = disk_;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    disk_ = built;
    disk_.Write(c.edited, "int edited;\n");
    EXPECT_EQ(decide(&cache_).kind, c.kind);
    // Kept as bytes, the record holds what the command defined.
    const std::string bytes = SaveCache(cache_);
    DependencyCache next;
    ASSERT_TRUE(LoadCache(bytes.data(), bytes.size(), &next));
    ran.asked.clear();
    EXPECT_EQ(decide(&next).kind, c.kind);
    EXPECT_EQ(ran.asked, c.kind == Reason::kCurrent ? std::vector<std::string>{}
                                                    : std::vector<std::string>{"cc -DUSE_H"});
  }
}

TEST(IdentityCache, KeepsWithinItsBudgetDroppingTheLeastRecentlyUsed) {
  IdentityCache<int> cache(300);
  os::FileIdentity one, two;
  one.inode = 1;
  two.inode = 2;
  cache.Store("a", one, std::make_shared<int>(1), 100);
  cache.Store("b", one, std::make_shared<int>(2), 100);
  cache.Store("c", one, std::make_shared<int>(3), 100);
  ASSERT_NE(cache.Find("a", one), nullptr);  // a is now the most recent
  EXPECT_EQ(cache.Find("a", two), nullptr);  // another file at the same path
  cache.Store("d", one, std::make_shared<int>(4), 100);
  EXPECT_EQ(cache.Find("b", one), nullptr);  // the least recently used went
  EXPECT_NE(cache.Find("a", one), nullptr);
  EXPECT_EQ(cache.cost(), 300u);
  cache.Store("huge", one, std::make_shared<int>(5), 1000);  // never kept
  EXPECT_EQ(cache.Find("huge", one), nullptr);
  EXPECT_LE(cache.cost(), 300u);
}

TEST(DependencyCache, AHeaderWithMillionsOfDirectivesStaysWithinTheBudget) {
  VirtualDisk disk;
  std::string many;
  for (int i = 0; i < 200000; ++i) many += "#include \"x" + std::to_string(i) + ".h\"\n";
  disk.Write("big.h", many);
  disk.Write("a.c", "#include \"big.h\"\n");
  disk.Write("a.o", "");
  disk.Advance(10 * kSecond);
  DependencyCache cache(size_t{4} << 20);
  Snapshot snapshot(disk, &cache, nullptr, nullptr);
  Reason reason;
  DecideFile(Query("a.c", "a.o"), snapshot, &reason);
  EXPECT_LE(cache.directives.cost(), size_t{2} << 20);
}

// 3000 headers in dir, each missingEvery-th of them not there, recorded as
// what dir's a.o was built from in the directory "here"; their paths.
std::vector<std::string> RecordHeaders(const test::TempDir& dir, int missingEvery,
                                       DependencyCache* cache) {
  BuildRecords::Record record;
  std::vector<std::string> paths;
  for (int i = 0; i < 3000; ++i) {
    paths.push_back(dir / ("h" + std::to_string(i) + ".h"));
    if (i % missingEvery != 0) test::WriteFile(paths.back(), std::to_string(i));
    RecordedInput input;
    input.path = cache->records.PathId(paths.back());
    record.inputs.push_back(cache->records.InputId(input));
  }
  cache->records.Keep("here", dir / "a.o", record);
  return paths;
}

// On the machine's own files: a look ahead over several threads takes what
// the decisions would, each file once, and none of another directory's.
TEST(LookAhead, TakesEveryRecordedFileOnceOverSeveralThreads) {
  test::TempDir dir;
  RealDisk disk;
  DependencyCache cache;
  const std::vector<std::string> paths = RecordHeaders(dir, 3, &cache);
  cache.records.Keep("elsewhere", dir / "b.o", BuildRecords::Record());
  Snapshot snapshot(disk, &cache, nullptr, nullptr);
  snapshot.LookAhead("here", 0);
  // 3000 inputs and the object, whether there or not; b.o is another's.
  EXPECT_EQ(snapshot.stats(), 3001u);
  for (const std::string& path : paths) {
    os::FileIdentity ahead, now;
    EXPECT_EQ(snapshot.Stat(path, &ahead), os::StatPath(path, &now));
    EXPECT_EQ(ahead, now);
  }
  EXPECT_EQ(snapshot.stats(), 3001u);
}

// The look ahead runs while its caller goes on: a path the records do not
// number is looked at beside it, and a record kept meanwhile (which may move
// the paths the look ahead reads) waits for it. Under ThreadSanitizer, a
// race between them is a failure.
TEST(LookAhead, WhatItsCallerDoesMeanwhileSeesTheFilesAsTheyAre) {
  test::TempDir dir;
  RealDisk disk;
  DependencyCache cache;
  const std::vector<std::string> paths = RecordHeaders(dir, 2, &cache);
  test::WriteFile(dir / "other.h", "other");
  Snapshot snapshot(disk, &cache, nullptr, nullptr);
  snapshot.LookAhead("here", 0);
  os::FileIdentity identity;
  EXPECT_EQ(snapshot.Stat(dir / "other.h", &identity), os::FileKind::kRegular);
  BuildRecords& records = snapshot.cache()->records;
  for (int i = 0; i < 3000; ++i) records.PathId(dir / ("new" + std::to_string(i) + ".h"));
  for (const std::string& path : paths) {
    os::FileIdentity ahead, now;
    EXPECT_EQ(snapshot.Stat(path, &ahead), os::StatPath(path, &now));
    EXPECT_EQ(ahead, now);
  }
  // 3000 inputs and the object, and other.h.
  EXPECT_EQ(snapshot.stats(), 3002u);
}

// Random small projects and random edits between builds: the decision with
// the cache kept from build to build answers as one that reads everything.
class Differential {
 public:
  explicit Differential(unsigned seed) : random_(seed) {}

  void Run(int rounds) {
    MakeProject();
    for (int round = 0; round < rounds; ++round) {
      Compare(round);
      Edit();
    }
  }

 private:
  std::string Pick(const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random_)];
  }
  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  std::string Contents() {
    std::string text;
    int lines = Below(5);
    for (int i = 0; i < lines; ++i) {
      switch (Below(6)) {
        case 0:
          text += "#include <" + Pick(names_) + ">\n";
          break;
        case 1:
          text += "#define H \"" + Pick(names_) + "\"\n#include H\n";
          break;
        case 2:
          text += "int x" + std::to_string(i) + ";\n";
          break;
        default:
          text += "#include \"" + Pick(names_) + "\"\n";
      }
    }
    return text;
  }

  void MakeProject() {
    headers_ = {"inc/a.h", "inc/b.h", "lib/c.h", "src/d.h", "e.h", "inc/sub/f.h"};
    names_ = {"a.h", "b.h", "c.h", "d.h", "e.h", "sub/f.h", "../e.h", "../inc/a.h", "none.h"};
    for (const std::string& h : headers_) disk_.Write(h, Contents());
    for (int i = 0; i < 4; ++i) {
      std::string name = "src/s" + std::to_string(i);
      disk_.Write(name + ".c", Contents());
      FileQuery query = Query(name + ".c", "obj/s" + std::to_string(i) + ".o");
      query.dependencyFile = "obj/s" + std::to_string(i) + ".d";
      searches_.emplace_back();
      searches_.back().bracket = {"inc", "lib"};
      if (i % 2 == 0) searches_.back().quote = {"src"};
      query.search = &searches_.back();
      queries_.push_back(query);
    }
    disk_.Advance(Below(2) == 0 ? 10 * kSecond : 0);
    for (const FileQuery& q : queries_) {
      if (Below(4) != 0) disk_.Write(q.objectPath, "");
      if (Below(2) == 0) disk_.Write(q.dependencyFile, q.objectPath + ": " + Pick(headers_) + "\n");
    }
  }

  void Edit() {
    std::vector<std::string> files = headers_;
    for (const FileQuery& q : queries_) {
      files.push_back(q.sourcePath);
      files.push_back(q.objectPath);
      files.push_back(q.dependencyFile);
    }
    const std::string file = Pick(files);
    switch (Below(6)) {
      case 0: {  // other contents of the same size, at the same time
        if (!disk_.Has(file)) break;
        os::FileTime time = disk_.Modified(file);
        std::string text = Contents();
        disk_.Write(file, text);
        disk_.SetModified(file, time);
        break;
      }
      case 1:  // a time in the past
        if (disk_.Has(file)) disk_.SetModified(file, disk_.clock() - (1 + Below(100)) * kSecond);
        break;
      case 2:  // deleted, maybe made again
        disk_.Remove(file);
        if (Below(2) == 0) disk_.Write(file, Contents());
        break;
      case 3:  // a directory in its place
        disk_.MakeDirectory(file);
        break;
      default:
        disk_.Write(file, Contents());
    }
    disk_.Advance(Below(3) == 0 ? 0 : Below(30) * kSecond);
  }

  void Compare(int round) {
    // Both know what each object was recorded to be built from; the fresh
    // one reads every file.
    DependencyCache freshCache;
    freshCache.records = cache_.records;
    Snapshot cached(disk_, &cache_, nullptr, nullptr);
    Snapshot fresh(disk_, &freshCache, nullptr, nullptr);
    for (const FileQuery& q : queries_) {
      Reason a, b;
      bool withCache = DecideFile(q, cached, &a);
      bool without = DecideFile(q, fresh, &b);
      ASSERT_EQ(withCache, without) << "round " << round << ", " << q.sourcePath;
      ASSERT_EQ(a.kind, b.kind) << "round " << round << ", " << q.sourcePath;
      ASSERT_EQ(a.path, b.path) << "round " << round << ", " << q.sourcePath;
    }
  }

  std::mt19937 random_;
  VirtualDisk disk_;
  DependencyCache cache_;
  std::vector<std::string> headers_;
  std::vector<std::string> names_;
  std::vector<FileQuery> queries_;
  std::deque<IncludeSearch> searches_;  // where the queries' searches stay
};

TEST(DecisionDifferential, TheCachedDecisionAnswersAsAFreshOne) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(seed);
    Differential(seed).Run(30);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace orlix
