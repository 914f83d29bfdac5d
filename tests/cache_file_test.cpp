// The dependency cache as an image read where it lies: what a fresh process
// decides from it answers as the process that wrote it would, bytes that
// are no image are none at all, and an image taken into a cache that holds
// entries leaves no pointer into the bytes.
#include "depend/cache_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "depend/cache_image.h"
#include "depend/out_of_date.h"
#include "depend/snapshot.h"
#include "depend/source_scan.h"
#include "tests/support/test_support.h"
#include "tests/support/virtual_disk.h"

namespace orlix {
namespace {

using test::NativePath;
using test::VirtualDisk;

constexpr os::FileTime kSecond = 1000000000;

// Bytes at an 8-aligned place of their own, as a mapped file's are: at
// offset inside a larger block, to show that an image does not care where
// it stands.
class Mapped {
 public:
  explicit Mapped(const std::string& bytes, size_t offset = 0)
      : block_(new uint64_t[(offset + bytes.size()) / 8 + 1]),
        offset_(offset),
        size_(bytes.size()) {
    std::memcpy(data(), bytes.data(), bytes.size());
  }
  char* data() { return reinterpret_cast<char*>(block_.get()) + offset_; }
  size_t size() const { return size_; }
  // What a host that overwrites its mapping leaves there.
  void Scribble() { std::memset(data(), 0x5a, size_); }

 private:
  std::unique_ptr<uint64_t[]> block_;
  size_t offset_;
  size_t size_;
};

// a.c includes "h.h" and <x.h> (found in lib/ of -Iinc -Ilib); its object
// is current, and its dependency file lists h.h, lib/x.h and extra.h, which
// no directive names.
class CacheImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    search_.bracket = {"inc", "lib"};
    disk_.MakeDirectory("inc");
    disk_.MakeDirectory("lib");
    disk_.Write("a.c", "#include \"h.h\"\n#include <x.h>\n");
    disk_.Write("h.h", "#ifndef H\n#define H\n#endif\n");
    disk_.Write(NativePath("lib/x.h"), "int x;\n");
    disk_.Write("extra.h", "");
    disk_.Advance(10 * kSecond);
    disk_.Write("a.o", "");
    disk_.Write("a.d", "a.o: a.c h.h lib/x.h extra.h\n");
    disk_.Advance(10 * kSecond);
    query_.sourcePath = "a.c";
    query_.objectPath = "a.o";
    query_.dependencyFile = "a.d";
    query_.search = &search_;
    query_.directory = "/project";
  }

  Reason Decide(DependencyCache* cache) {
    Snapshot snapshot(disk_, cache, nullptr, nullptr);
    Reason reason;
    DecideFile(query_, snapshot, &reason);
    return reason;
  }

  // The bytes of a cache that has decided once, and so recorded a.o.
  std::string Saved() {
    DependencyCache cache;
    EXPECT_EQ(Decide(&cache).kind, Reason::kCurrent);
    auto macros = std::make_shared<PredefinedMacros>();
    macros->defines = {{"__GNUC__", "12"}};
    cache.predefined["gcc"] = macros;
    return SaveCache(cache);
  }

  IncludeSearch search_;
  VirtualDisk disk_;
  FileQuery query_;
};

TEST_F(CacheImageTest, IsReadWhereItLiesAndAnswersAsTheCacheThatWroteIt) {
  const std::string bytes = Saved();
  Mapped mapped(bytes, 24);
  DependencyCache cache;
  ASSERT_TRUE(LoadCache(mapped.data(), mapped.size(), &cache, CacheBytes::kInPlace));
  EXPECT_EQ(SaveCache(cache), bytes);
  ASSERT_NE(StoredPredefined(cache.image.get(), "gcc"), nullptr);

  const size_t reads = disk_.reads;
  EXPECT_EQ(Decide(&cache).kind, Reason::kCurrent);
  EXPECT_EQ(disk_.reads, reads);

  // What only the dependency file named is part of the record.
  disk_.Write("extra.h", "int more;\n");
  Reason reason = Decide(&cache);
  EXPECT_EQ(reason.kind, Reason::kNewer);
  EXPECT_EQ(reason.path, "extra.h");
}

TEST_F(CacheImageTest, ATakenImageLeavesNoPointerIntoItsBytes) {
  auto first = std::make_unique<Mapped>(Saved());
  DependencyCache cache;
  ASSERT_TRUE(LoadCache(first->data(), first->size(), &cache, CacheBytes::kInPlace));
  // Into a cache that holds entries, both images are taken in entry by entry.
  disk_.Write("b.c", "#include \"h.h\"\n");
  auto second = std::make_unique<Mapped>(Saved());
  ASSERT_TRUE(LoadCache(second->data(), second->size(), &cache, CacheBytes::kInPlace));
  EXPECT_EQ(cache.image, nullptr);
  first->Scribble();
  second->Scribble();
  first.reset();
  second.reset();
  const size_t reads = disk_.reads;
  EXPECT_EQ(Decide(&cache).kind, Reason::kCurrent);
  EXPECT_EQ(disk_.reads, reads);
  EXPECT_NE(SaveCache(cache), std::string());
}

// A build that waits for its last tools makes the image ahead; what is
// saved is the cache as it is then, whatever was made ahead.
TEST_F(CacheImageTest, AnImageMadeAheadIsSavedOnlyWhileItHoldsWhatTheCacheHolds) {
  DependencyCache cache;
  ASSERT_EQ(Decide(&cache).kind, Reason::kCurrent);  // keeps a.o's record
  PrepareImage(&cache);
  EXPECT_TRUE(cache.prepared.empty()) << "a cache no host keeps";
  cache.keptByHost = true;
  PrepareImage(&cache);
  const std::string ahead = cache.prepared;
  ASSERT_FALSE(ahead.empty());
  EXPECT_EQ(TakeImage(&cache), ahead);
  EXPECT_TRUE(cache.prepared.empty());

  auto macros = std::make_shared<PredefinedMacros>();
  macros->defines = {{"__clang__", "1"}};
  DependencyCache another;
  another.predefined["clang"] = macros;
  const std::string anotherImage = SaveCache(another);
  const struct {
    const char* name;
    std::function<void()> meanwhile;
  } cases[] = {
      {"something kept since",
       [&] {
         cache.predefined["cc"] = macros;
         cache.Changed();
       }},
      {"an image loaded since",
       [&] { ASSERT_TRUE(LoadCache(anotherImage.data(), anotherImage.size(), &cache)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PrepareImage(&cache);
    const std::string madeAhead = cache.prepared;
    ASSERT_FALSE(madeAhead.empty());
    c.meanwhile();
    const std::string saved = TakeImage(&cache);
    EXPECT_EQ(saved, SaveCache(cache));
    EXPECT_NE(saved, madeAhead);
  }
}

// Edits a block in place, as a hostile or broken file would have it.
using Edit = std::function<void(image::Header& header, char* data, std::string* bytes)>;

template <typename T>
T* SectionOf(const image::Header& header, char* data, image::Section section) {
  return reinterpret_cast<T*>(data + header.sections[section].offset);
}

TEST_F(CacheImageTest, BytesThatAreNoImageAreNoneAtAllAndTheDecisionIsCold) {
  const std::string valid = Saved();
  struct Case {
    const char* name;
    Edit edit;
    bool refusedWithoutSum;  // refused by the checks of its numbers alone
  } cases[] = {
      {"cut short", [](image::Header&, char*, std::string* b) { b->resize(b->size() - 8); }, true},
      {"cut to its header",
       [](image::Header&, char*, std::string* b) { b->resize(sizeof(image::Header)); }, true},
      {"random bytes",
       [](image::Header&, char*, std::string* b) {
         std::mt19937 random(7);
         for (char& c : *b) c = static_cast<char>(random());
       },
       true},
      {"zeros, as a link to /dev/zero maps",
       [](image::Header&, char*, std::string* b) { b->assign(size_t{1} << 20, '\0'); }, true},
      {"another byte order",
       [](image::Header& h, char*, std::string*) { h.byteOrder = 0x04030201; }, true},
      {"another word size",
       [](image::Header& h, char*, std::string*) { h.wordSize = 12 - h.wordSize; }, true},
      {"a path that claims a gigabyte",
       [](image::Header& h, char* d, std::string*) {
         SectionOf<image::StoredText>(h, d, image::kPaths)[0].length = 1u << 30;
       },
       true},
      {"an input number out of range",
       [](image::Header& h, char* d, std::string*) {
         SectionOf<uint32_t>(h, d, image::kInputLists)[0] = h.sections[image::kInputs].count;
       },
       true},
      {"a record's list past its section",
       [](image::Header& h, char* d, std::string*) {
         SectionOf<image::StoredRecord>(h, d, image::kRecords)[0].firstInput = UINT32_MAX - 1;
       },
       true},
      {"a section past the end",
       [](image::Header& h, char*, std::string*) {
         h.sections[image::kDirectives].count = 1u << 28;
       },
       true},
      {"an index with no empty slot",
       [](image::Header& h, char* d, std::string*) {
         uint32_t* slots = SectionOf<uint32_t>(h, d, image::kPathIndex);
         for (uint32_t i = 0; i < h.sections[image::kPathIndex].count; ++i) slots[i] = 0;
       },
       false},
      {"an identity changed after it was written",
       [](image::Header& h, char* d, std::string*) {
         SectionOf<image::StoredInput>(h, d, image::kInputs)[0].identity.modified += 1;
       },
       false},
  };
  DependencyCache none;
  const Reason cold = Decide(&none);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = valid;
    c.edit(*reinterpret_cast<image::Header*>(&bytes[0]), &bytes[0], &bytes);
    Mapped mapped(bytes);
    EXPECT_EQ(CacheImage::InPlaceUnsummed(mapped.data(), mapped.size()) == nullptr,
              c.refusedWithoutSum);
    DependencyCache cache;
    EXPECT_FALSE(LoadCache(mapped.data(), mapped.size(), &cache, CacheBytes::kInPlace));
    EXPECT_FALSE(LoadCache(mapped.data(), mapped.size(), &cache, CacheBytes::kCopy));
    EXPECT_EQ(cache.image, nullptr);
    EXPECT_EQ(cache.records.size(), 0u);
    const Reason reason = Decide(&cache);
    EXPECT_EQ(reason.kind, cold.kind);
    EXPECT_EQ(reason.path, cold.path);
  }
}

TEST_F(CacheImageTest, AChangedFilesPartIsNoImage) {
  std::string bytes = Saved();
  image::Header& header = *reinterpret_cast<image::Header*>(&bytes[0]);
  SectionOf<image::StoredDirective>(header, &bytes[0], image::kDirectives)[0].line += 1;
  Mapped mapped(bytes);
  for (CacheBytes kind : {CacheBytes::kInPlace, CacheBytes::kCopy}) {
    DependencyCache cache;
    EXPECT_FALSE(LoadCache(mapped.data(), mapped.size(), &cache, kind));
    EXPECT_EQ(cache.image, nullptr);
  }
}

// Random small projects, compiled as a build compiles them, and the edits
// that a no-op check must see between runs: each run decides from the image
// that the last one saved, read in place, and answers as the process that
// kept its cache all along and as a decision that reads every file; an edit
// that changes the identity of a file an object's compile read makes it out
// of date.
class MappedDifferential {
 public:
  explicit MappedDifferential(unsigned seed) : random_(seed) {}

  void Run(int rounds) {
    MakeProject();
    Build();
    for (int round = 0; round < rounds && !::testing::Test::HasFatalFailure(); ++round) {
      const std::string edited = Edit();
      disk_.Advance(Below(3) == 0 ? 0 : Below(30) * kSecond);
      Compare(round, edited);
      Build();
    }
  }

 private:
  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  template <typename T>
  const T& Pick(const std::vector<T>& from) {
    return from[static_cast<size_t>(Below(static_cast<int>(from.size())))];
  }

  std::string Contents() {
    std::string text;
    for (int i = Below(4); i > 0; --i) {
      const std::string& name = Pick(names_);
      text += Below(2) == 0 ? "#include \"" + name + "\"\n" : "#include <" + name + ">\n";
    }
    return text + "int v" + std::to_string(Below(1000)) + ";\n";
  }

  void MakeProject() {
    names_ = {"a.h", "b.h", "c.h", "d.h"};
    headers_ = {NativePath("lib/a.h"), NativePath("lib/b.h"),     NativePath("inc/c.h"),
                NativePath("src/d.h"), NativePath("lib/extra.h"), NativePath("lib/extra2.h")};
    disk_.MakeDirectory("src");
    disk_.MakeDirectory("inc");
    disk_.MakeDirectory("lib");
    disk_.MakeDirectory("obj");
    for (const std::string& h : headers_) disk_.Write(h, Contents());
    search_.quote = {"src"};
    search_.bracket = {"inc", "lib"};
    for (int i = 0; i < 4; ++i) {
      const std::string n = std::to_string(i);
      FileQuery q;
      q.sourcePath = NativePath("src/s" + n + ".c");
      q.objectPath = NativePath("obj/s" + n + ".o");
      q.dependencyFile = NativePath("obj/s" + n + ".d");
      q.search = &search_;
      q.directory = "/project";
      disk_.Write(q.sourcePath, Contents());
      queries_.push_back(q);
    }
    read_.resize(queries_.size());
    disk_.Advance(10 * kSecond);
  }

  // Compiles what the kept cache finds out of date: writes its object and
  // its dependency file (what the scan reaches, and for some one of two
  // headers that no directive names, as an include through a macro that
  // the scan cannot follow reads), records it, and saves the cache for the
  // next run.
  void Build() {
    Snapshot snapshot(disk_, &kept_, nullptr, nullptr);
    for (size_t i = 0; i < queries_.size(); ++i) {
      Reason reason;
      if (!DecideFile(queries_[i], snapshot, &reason)) continue;
      read_[i] = ReadBy(queries_[i]);
      if (i % 2 == 0) read_[i].insert(NativePath(Below(2) == 0 ? "lib/extra.h" : "lib/extra2.h"));
      std::string listed = queries_[i].objectPath + ":";
      for (const std::string& path : read_[i]) listed += " " + path;
      disk_.Write(queries_[i].objectPath, "");
      disk_.Write(queries_[i].dependencyFile, listed + "\n");
      RecordCompile(queries_[i], snapshot, std::string());
    }
    disk_.Advance(Below(2) == 0 ? 10 * kSecond : kSecond);
    saved_ = SaveCache(kept_);
  }

  // What a compile of q reads now, found by a scan that keeps nothing.
  std::set<std::string> ReadBy(const FileQuery& q) {
    Snapshot fresh(disk_, nullptr, nullptr, nullptr);
    ScanResult scan;
    ScanSource(
        fresh.GraphFor(*q.search), q.sourcePath, [](const DependencyMessage&) {}, &scan);
    std::set<std::string> read;
    IncludeGraph& graph = fresh.GraphFor(*q.search);
    for (uint32_t node : scan.files) {
      if (graph.node(node).opened) read.insert(graph.node(node).path);
    }
    return read;
  }

  // One of the edits a check must see, or one it cannot (the same size at
  // the same time); the file whose identity it changed, "" for none.
  std::string Edit() {
    std::vector<std::string> files = headers_;
    for (const FileQuery& q : queries_) files.push_back(q.sourcePath);
    const std::string file = Pick(files);
    if (!disk_.Has(file)) {
      disk_.Write(file, Contents());
      return file;
    }
    const os::FileTime time = disk_.Modified(file);
    switch (Below(5)) {
      case 0:  // touch
        disk_.SetModified(file, disk_.clock());
        return file;
      case 1: {  // other contents of the same size, at the same time: not seen
        std::string text = disk_.Contents(file);
        if (!text.empty()) text[text.size() - 2] = text[text.size() - 2] == '1' ? '2' : '1';
        disk_.Write(file, text);
        disk_.SetModified(file, time);
        return std::string();
      }
      case 2: {  // replaced by rename with an older copy
        const std::string text = disk_.Contents(file);
        disk_.Remove(file);
        disk_.Write(file, text);
        disk_.SetModified(file, time - kSecond);
        return file;
      }
      case 3:  // deleted
        disk_.Remove(file);
        return file;
      default: {  // a new header earlier on the search path than its namesake
        const std::string& name = Pick(names_);
        const std::string shadow = NativePath((Below(2) == 0 ? "src/" : "inc/") + name);
        if (disk_.Has(shadow)) return std::string();
        disk_.Write(shadow, "int shadow;\n");
        disk_.SetModified(shadow, time - 100 * kSecond);
        headers_.push_back(shadow);
        return shadow;
      }
    }
  }

  void Compare(int round, const std::string& edited) {
    Mapped mapped(saved_);
    DependencyCache fromImage;
    ASSERT_TRUE(LoadCache(mapped.data(), mapped.size(), &fromImage, CacheBytes::kInPlace));
    DependencyCache readsAll;
    readsAll.records = kept_.records;
    Snapshot a(disk_, &fromImage, nullptr, nullptr);
    Snapshot b(disk_, &kept_, nullptr, nullptr);
    Snapshot c(disk_, &readsAll, nullptr, nullptr);
    for (size_t i = 0; i < queries_.size(); ++i) {
      const FileQuery& q = queries_[i];
      Reason image, keptAll, fresh;
      const bool outOfDate = DecideFile(q, a, &image);
      DecideFile(q, b, &keptAll);
      DecideFile(q, c, &fresh);
      SCOPED_TRACE("round " + std::to_string(round) + ", " + q.sourcePath + ", edited " + edited);
      ASSERT_EQ(image.kind, keptAll.kind);
      ASSERT_EQ(image.path, keptAll.path);
      ASSERT_EQ(image.kind, fresh.kind);
      ASSERT_EQ(image.path, fresh.path);
      if (read_[i].count(edited) != 0) {
        ASSERT_TRUE(outOfDate);
      }
    }
  }

  std::mt19937 random_;
  VirtualDisk disk_;
  DependencyCache kept_;
  IncludeSearch search_;
  std::vector<std::string> names_;
  std::vector<std::string> headers_;
  std::vector<FileQuery> queries_;
  std::vector<std::set<std::string>> read_;  // by query: what its last compile read
  std::string saved_;
};

TEST(MappedDifferential, ACheckFromTheImageAnswersAsOneThatReadsEveryFile) {
  for (unsigned seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE(seed);
    MappedDifferential(seed).Run(20);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace orlix
