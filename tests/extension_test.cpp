// The extension record as a host meets it: how it is told from what a
// library without it returns, the hooks with a context and the judge, how
// a build ended, and what the library keeps off the standard error stream.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "boundary/project_node.h"
#include "host/document.h"
#include "platform/os.h"
#include "tests/support/recording_host.h"
#include "tests/support/test_support.h"

namespace orlix {
namespace {

using test::Handed;
using test::Judged;
using test::Prepared;
using test::RecordingHost;

TEST(ExtensionOf, RefusesWhatIsNoExtensionRecordOfOurs) {
  // Zeroed, as only its address matters: a result equal to it is the host's own record and no
  // extension.
  MakeInterface record = {};
  OrlixExtension genuine = {};
  genuine.size = sizeof genuine;
  genuine.magic = ORLIXMAKE_EXTENSION_MAGIC;
  OrlixExtension older = genuine;  // a record that ends before the magic
  // The bytes where the magic would be still hold the right value here, so only a check of size
  // against the magic's offset can refuse this record.
  older.size = offsetof(OrlixExtension, magic);
  OrlixExtension foreign = genuine;
  foreign.magic = ~ORLIXMAKE_EXTENSION_MAGIC;
  struct Case {
    const char* name;
    const void* result;
    bool trusted;
  } cases[] = {
      {"null", nullptr, false},
      {"the host's own record back", &record, false},
      {"too short for the magic", &older, false},
      {"another magic", &foreign, false},
      {"ours", &genuine, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // What is accepted comes back as the same address, merely typed; what is refused comes back as
    // null.
    EXPECT_EQ(OrlixExtensionOf(c.result, &record),
              c.trusted ? static_cast<const OrlixExtension*>(c.result) : nullptr);
  }
}

TEST(ExtensionOf, TheLibraryHandsOutARecordItCanBeToldBy) {
  test::LoadedLibrary library;
  MakeInterface record = {};
  // The same record goes to the entry and to the check, since the check needs it to recognise a
  // library that just returns what it was given.
  const OrlixExtension* extension = OrlixExtensionOf(library.entry()(&record), &record);
  ASSERT_NE(extension, nullptr);
  EXPECT_EQ(extension->version, 2u);
  EXPECT_EQ(extension->size, sizeof(OrlixExtension));
  // Version 1's fields keep their places; the magic follows them.
  EXPECT_EQ(offsetof(OrlixExtension, magic),
            offsetof(OrlixExtension, loadCache) + sizeof(OrlixLoadCacheFn));
  EXPECT_TRUE(ORLIXMAKE_OFFERS(extension, lastOutcome));
}

// A project of a fresh, a stale and a missing object, built by a host that
// runs nothing (every command it is shown becomes an empty one).
class Extension : public ::testing::Test {
 protected:
  // The times make the three states: sources are dated 1000, or 3000 for "stale", and objects
  // 2000. So fresh.o is newer than its source, stale.o is older, and missing.o is never written.
  // Tests that rewrite a file must set its time again to keep this order.
  void SetUp() override {
    root_ = doc_.Add(nullptr, "OrlixProject");
    files_ = doc_.Add(root_, "Files");
    ProjectNode* configuration = doc_.Add(doc_.Add(root_, "Configurations"), "Configuration");
    doc_.SetAttribute(configuration, "Name", "Debug");
    doc_.SetAttribute(configuration, "CParam", "-c");
    doc_.SetAttribute(configuration, "LinkParam", "-o app");
    // Setup comes before any File is added, so the builds below work on nodes that joined the tree
    // after it.
    ASSERT_EQ(host_.Setup(test::SettingsTexts(), root_), 1);
    host_.answer = [](const Prepared&) { return std::string(); };
    test::MakeDirectory("Debug");
    for (const char* name : {"fresh", "stale", "missing"}) {
      ProjectNode* file = doc_.Add(files_, "File");
      doc_.SetAttribute(file, "FileType", "1");
      doc_.SetAttribute(file, "RelativePath", name);
      doc_.SetAttribute(file, "Output", (std::string(name) + ".o").c_str());
      test::WriteFile(name, "");
      test::SetModificationTime(name, std::string(name) == "stale" ? 3000 : 1000, 0);
    }
    for (const char* object : {"fresh.o", "stale.o"}) {
      // These six bytes are the outputSize of 6 that the judge is told of.
      test::WriteFile(Object(object), "object");
      test::SetModificationTime(Object(object), 2000, 0);
    }
  }

  static std::string Object(const std::string& name) {
    return std::string("Debug") + os::kDirSeparator + name;
  }
  // Looks a File up by RelativePath, so that a test can compare node addresses; null if there is
  // none of that name.
  const ProjectNode* Named(const std::string& path) const {
    for (const ProjectNode* f = FirstChild(files_); f != nullptr; f = NextSibling(f)) {
      if (path == Attribute(f, "RelativePath")) return f;
    }
    return nullptr;
  }

  // Declaration order matters: inDir_ takes the path of dir_, and host_ the entry of library_.
  // Destruction runs the other way, so the host goes before the library and the directory goes
  // last.
  test::TempDir dir_;
  test::InDirectory inDir_{dir_.path()};
  test::LoadedLibrary library_;
  RecordingHost host_{library_.entry()};
  Document doc_;
  ProjectNode* root_;
  ProjectNode* files_;
};

TEST_F(Extension, HooksWithAContextServeTheRecordAndNameEachReportsNode) {
  ASSERT_TRUE(host_.UseContextHooks());
  EXPECT_EQ(host_.record().buildAll("Debug", 0), 1);
  // A "+" marks a step that is to run. Every step is handed to the host, in document order with
  // the link last, but only the three that run are reported.
  EXPECT_EQ(Handed(host_), (std::vector<std::string>{"fresh", "stale+", "missing+", "link+"}));
  ASSERT_EQ(host_.reports.size(), 3u);
  EXPECT_EQ(host_.reports[0].node, Named("stale"));
  EXPECT_EQ(host_.reports[1].node, Named("missing"));
  EXPECT_EQ(host_.reports[2].node, root_);

  // Null hooks: the record's plain ones again.
  ASSERT_EQ(host_.extension()->setHostHooks(&host_.record(), nullptr), 1);
  // The list grows from build to build; uncleared, it would hold eight entries at the next check.
  host_.prepared.clear();
  EXPECT_EQ(host_.record().buildAll("Debug", 0), 1);
  EXPECT_EQ(Handed(host_), (std::vector<std::string>{"fresh", "stale+", "missing+", "link+"}));
  // Null hooks are accepted with a record, but a null record is refused with 0.
  EXPECT_EQ(host_.extension()->setHostHooks(nullptr, nullptr), 0);
}

TEST_F(Extension, TheJudgeHearsOfEveryStepBeforeTheFirstIsHandedOn) {
  ASSERT_TRUE(host_.UseContextHooks([](const Judged& j) {
    return j.output == Object("fresh.o");  // the host's record does not vouch for it
  }));
  EXPECT_EQ(host_.record().buildAll("Debug", 0), 1);
  EXPECT_EQ(Handed(host_), (std::vector<std::string>{"fresh+", "stale+", "missing+", "link+"}));
  const std::vector<std::string> firstCalls(host_.calls.begin(), host_.calls.begin() + 5);
  EXPECT_EQ(firstCalls, (std::vector<std::string>{"J0", "J1", "J2", "J3", "P0"}));

  ASSERT_EQ(host_.judged.size(), 4u);
  const Judged& fresh = host_.judged[0];
  EXPECT_EQ(fresh.composed, "cc -c");
  EXPECT_TRUE(fresh.outputExists);
  EXPECT_EQ(fresh.outputSize, 6u);
  EXPECT_EQ(fresh.outOfDate, 0);
  EXPECT_EQ(fresh.reasonKind, ORLIXMAKE_REASON_CURRENT);
  EXPECT_EQ(host_.judged[1].reasonKind, ORLIXMAKE_REASON_NEWER);
  EXPECT_FALSE(host_.judged[2].outputExists);
  EXPECT_EQ(host_.judged[2].reasonKind, ORLIXMAKE_REASON_OBJECT_MISSING);
  const Judged& link = host_.judged[3];
  EXPECT_EQ(link.node, root_);
  EXPECT_EQ(link.composed, "ld -o app");
  EXPECT_EQ(link.output, "");
  EXPECT_EQ(link.outOfDate, 1);  // Files run
  EXPECT_FALSE(link.hasReason);

  // A rebuild runs every File and says so of each.
  host_.judged.clear();
  EXPECT_EQ(host_.record().buildAll("Debug", 1), 1);
  ASSERT_EQ(host_.judged.size(), 4u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(host_.judged[i].hasReason);
    EXPECT_EQ(host_.judged[i].reasonKind, ORLIXMAKE_REASON_REBUILD);
    EXPECT_EQ(host_.judged[i].outOfDate, 1);
  }
  EXPECT_FALSE(host_.judged[3].hasReason);
}

TEST_F(Extension, WithAJudgeTheLinkRunsOnlyWhenAFileRunsOrTheHostSaysSo) {
  // Now all three are current: the source of stale.o goes back to 1000, and missing.o exists with
  // time 2000. No File gives the link a cause to run.
  test::SetModificationTime("stale", 1000, 0);
  test::WriteFile(Object("missing.o"), "");
  test::SetModificationTime(Object("missing.o"), 2000, 0);
  bool relink = false;
  // relink is captured by reference, so changing it below alters the answers of the judge already
  // installed.
  ASSERT_TRUE(host_.UseContextHooks([&](const Judged& j) { return j.node == root_ && relink; }));
  EXPECT_EQ(host_.record().buildAll("Debug", 0), 1);
  EXPECT_EQ(Handed(host_), (std::vector<std::string>{"fresh", "stale", "missing", "link"}));
  EXPECT_EQ(host_.judged.back().outOfDate, 0);
  EXPECT_TRUE(host_.reports.empty());

  relink = true;
  host_.prepared.clear();
  EXPECT_EQ(host_.record().buildAll("Debug", 0), 1);
  EXPECT_EQ(Handed(host_), (std::vector<std::string>{"fresh", "stale", "missing", "link+"}));

  // A rebuild runs everything, and the host still hears of every step.
  relink = false;
  // Both lists are emptied, as the count of four judged steps below is for the rebuild alone.
  host_.prepared.clear();
  host_.judged.clear();
  EXPECT_EQ(host_.record().buildAll("Debug", 1), 1);
  EXPECT_EQ(Handed(host_), (std::vector<std::string>{"fresh+", "stale+", "missing+", "link+"}));
  ASSERT_EQ(host_.judged.size(), 4u);
  // The judge says no to everything here; the link is out of date because the rebuild runs the
  // Files.
  EXPECT_EQ(host_.judged.back().outOfDate, 1);
}

TEST_F(Extension, TheLastOutcomeSaysHowTheBuildEnded) {
  OrlixOutcome outcome;
  // Asking before any build succeeds and gives the state NONE; only a null outcome is refused.
  ASSERT_EQ(host_.extension()->lastOutcome(&outcome), 1);
  EXPECT_EQ(outcome.state, ORLIXMAKE_OUTCOME_NONE);
  EXPECT_EQ(host_.extension()->lastOutcome(nullptr), 0);

  // Every answer is empty, so each step that runs is a failed start.
  EXPECT_EQ(host_.record().buildAll("Debug", 0), 1);
  host_.extension()->lastOutcome(&outcome);
  EXPECT_EQ(outcome.state, ORLIXMAKE_OUTCOME_FINISHED);
  // Stale, missing and the link make three. The link is tried although both Files before it
  // failed, and buildAll still returns 1: failures show in the outcome, not in the return value.
  EXPECT_EQ(outcome.ran, 3);
  EXPECT_EQ(outcome.failed, 3);
  EXPECT_EQ(outcome.linked, 0);

  // With these options the same build ends at its first failure, so ran drops from 3 to 1 and the
  // link is not reached.
  ASSERT_EQ(host_.extension()->setBuildOptions(1, 1), 1);
  EXPECT_EQ(host_.record().buildAll("Debug", 0), 1);
  host_.extension()->lastOutcome(&outcome);
  EXPECT_EQ(outcome.state, ORLIXMAKE_OUTCOME_STOPPED);
  EXPECT_EQ(outcome.ran, 1);
  // Entries of the earlier build are still in the list, so just the last one is compared.
  EXPECT_EQ(Handed(host_).back(), "stale+");  // the failed one, and nothing after it

  host_.answer = [&](const Prepared& p) {
    // Aborts from inside the hook, on the build's own call path. The step's command is empty as
    // well, yet the state is ABORTED, not STOPPED.
    if (p.node != root_) host_.record().abort();
    return std::string();
  };
  EXPECT_EQ(host_.record().buildAll("Debug", 0), 1);
  host_.extension()->lastOutcome(&outcome);
  EXPECT_EQ(outcome.state, ORLIXMAKE_OUTCOME_ABORTED);

  // A null configuration makes buildAll return 0, and the outcome becomes UNFINISHED instead of
  // keeping the state of the build before.
  EXPECT_EQ(host_.record().buildAll(nullptr, 0), 0);
  host_.extension()->lastOutcome(&outcome);
  EXPECT_EQ(outcome.state, ORLIXMAKE_OUTCOME_UNFINISHED);
}

TEST_F(Extension, AfterAnAbortExplainSaysAborted) {
  // No build reason is expected to be -1, so the final check also shows that the hook reached the
  // stale File.
  int32_t kind = -1;
  host_.answer = [&](const Prepared& p) {
    if (p.node == Named("stale")) {
      host_.record().abort();
      OrlixReason reason;
      // Asked during the build, right after the abort, explain still returns 1, and its reason is
      // ABORTED even for a File that was current.
      EXPECT_EQ(host_.extension()->explain("Debug", Named("fresh"), &reason), 1);
      kind = reason.kind;
    }
    return std::string();
  };
  EXPECT_EQ(host_.record().buildAll("Debug", 0), 1);
  EXPECT_EQ(kind, ORLIXMAKE_REASON_ABORTED);
}

// The file name is copied into a string, so it can be compared after the hook has returned.
struct HeardMessage {
  void* context;
  int32_t kind;
  std::string file;
};
// Global because the hook is a plain function, and its context is the address under test, which
// leads to no list.
std::vector<HeardMessage> heard;
void ORLIXMAKE_CALL Hear(void* context, int32_t kind, const char* file, const char*, int32_t) {
  heard.push_back({context, kind, file});
}

TEST_F(Extension, TheMessageHookGetsItsContext) {
  // The list outlives a single test, so it is emptied before messages are counted.
  heard.clear();
  test::WriteFile("fresh", "#include \"gone.h\"\n");
  // Writing the file gave it the current time; back at 1000 it is older than its object, so only
  // the include can matter.
  test::SetModificationTime("fresh", 1000, 0);
  int context = 0;
  ASSERT_EQ(host_.extension()->setContextMessageHook(Hear, &context), 1);
  // A header that cannot be found is told to the hook but does not make the object out of date.
  EXPECT_EQ(host_.record().isOutOfDate("Debug", Named("fresh")), 0);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].context, &context);
  EXPECT_EQ(heard[0].kind, ORLIXMAKE_MESSAGE_MISSING);
  EXPECT_EQ(heard[0].file, "gone.h");
  // The hook is taken off while context still exists, as the library outlives this local variable.
  ASSERT_EQ(host_.extension()->setContextMessageHook(nullptr, nullptr), 1);
}

// Adds each block to the string behind context, so a cache handed over in several pieces ends up
// whole.
void AppendTo(void* context, const char* data, int32_t size) {
  static_cast<std::string*>(context)->append(data, static_cast<size_t>(size));
}

TEST_F(Extension, TheCacheIsTakenInPlaceOrCopiedButNeverDuringABuild) {
  const OrlixExtension* extension = host_.extension();
  ASSERT_TRUE(ORLIXMAKE_OFFERS(extension, loadCacheInPlace));
  int32_t duringBuild[2] = {-1, -1};
  const std::string junk(64, 'x');
  // Both loads are tried from inside the hook, while buildAll is running. The array starts at -1,
  // so a 0 shows that the calls were made.
  host_.answer = [&](const Prepared&) {
    duringBuild[0] = extension->loadCache(junk.data(), static_cast<int32_t>(junk.size()));
    duringBuild[1] = extension->loadCacheInPlace(junk.data(), static_cast<int64_t>(junk.size()));
    return std::string();
  };
  EXPECT_EQ(host_.record().buildAll("Debug", 0), 1);
  EXPECT_EQ(duringBuild[0], 0);
  EXPECT_EQ(duringBuild[1], 0);

  // Bytes refused: the next save hands over the whole cache, to replace
  // what the host keeps.
  EXPECT_EQ(extension->loadCache(junk.data(), static_cast<int32_t>(junk.size())), 0);
  std::string bytes;
  ASSERT_EQ(extension->saveCache(AppendTo, &bytes), 1);
  std::string again;
  // A save with nothing new returns 0, which a host must not mistake for an empty cache to store.
  EXPECT_EQ(extension->saveCache(AppendTo, &again), 0);  // nothing new since
  // At an 8-aligned place, as inside a mapped file.
  std::unique_ptr<uint64_t[]> mapped(new uint64_t[bytes.size() / 8 + 2]);
  // One word is skipped in front, and the division rounds down, hence the + 2: 20 bytes get 4
  // words, and the 24 bytes after the first word hold them.
  std::memcpy(mapped.get() + 1, bytes.data(), bytes.size());
  const char* at = reinterpret_cast<const char*>(mapped.get() + 1);
  // The library may read these bytes where they lie, so mapped has to stay unchanged and allocated
  // until the copying load below.
  EXPECT_EQ(extension->loadCacheInPlace(at, static_cast<int64_t>(bytes.size())), 1);
  // Eight bytes fewer keep the size a multiple of what it was aligned to, but the cache is cut
  // short and refused.
  EXPECT_EQ(extension->loadCacheInPlace(at, static_cast<int64_t>(bytes.size()) - 8), 0);
  EXPECT_EQ(extension->loadCacheInPlace(nullptr, 8), 0);
  EXPECT_EQ(extension->loadCacheInPlace(at, -1), 0);
  // Into a cache that holds entries they are taken in one by one: from here
  // on the library keeps no pointer into the mapping.
  EXPECT_EQ(extension->loadCache(bytes.data(), static_cast<int32_t>(bytes.size())), 1);
}

// An IDE that reloads the cache it saved last, after a crash, over records
// of builds made since: a record vouches only for the object it was made
// for. The host sets each object's time when it hears of its compile, as
// orlixmake does, so a record describes the object as the report left it.
TEST_F(Extension, AnOlderCacheLoadedNeverVouchesForAnObjectBuiltSince) {
  const OrlixExtension* extension = host_.extension();
  const ProjectNode* fresh = Named("fresh");
  const std::string object = Object("fresh.o");
  host_.answer = [&](const Prepared& p) {
    return p.node == fresh ? test::ToolCommand("compile fresh -o " + object) : std::string();
  };
  int64_t stamp = 1100;
  host_.onReport = [&](const test::Report& r) {
    if (r.node == fresh) test::SetModificationTime(object, stamp += 100, 0);
  };
  auto header = [](const char* text) {
    test::WriteFile("h.h", text);  // in place, as cp -p writes
    test::SetModificationTime("h.h", 1000, 0);
  };
  auto build = [&] { ASSERT_EQ(host_.record().buildAll("Debug", 0), 1); };
  test::WriteFile("fresh", "#include \"h.h\"\n");
  test::SetModificationTime("fresh", 1000, 0);
  header("int a;\n");
  os::RemoveFile(object);
  build();
  EXPECT_EQ(host_.record().isOutOfDate("Debug", fresh), 0) << "the object as its report left it";
  std::string saved;
  ASSERT_EQ(extension->saveCache(AppendTo, &saved), 1);

  test::WriteFile("h.h", "int b;\n");  // the same size, and newer than the object
  build();
  ASSERT_EQ(test::ReadFile(object), "#include \"h.h\"\nint b;\n");
  header("int a;\n");  // the older copy put back
  EXPECT_EQ(host_.record().isOutOfDate("Debug", fresh), 1);

  ASSERT_EQ(extension->loadCache(saved.data(), static_cast<int32_t>(saved.size())), 1);
  OrlixReason reason;
  EXPECT_EQ(extension->explain("Debug", fresh, &reason), 1);
  EXPECT_EQ(reason.kind, ORLIXMAKE_REASON_OBJECT_CHANGED);
  EXPECT_EQ(std::string(reason.path), object);
  build();
  EXPECT_EQ(test::ReadFile(object), "#include \"h.h\"\nint a;\n");
  EXPECT_EQ(host_.record().isOutOfDate("Debug", fresh), 0);
}

TEST_F(Extension, ACommandThatRanThroughAWrapperLeavesItsMacrosUnknown) {
  // The host's command runs no gcc-like compiler (here the test tool, as a
  // wrapper that may define USE_H itself): what it defines cannot be read
  // from its words, so a header under a macro that nothing defines stays
  // an input after the compile, as it was before it.
  const ProjectNode* fresh = Named("fresh");
  const std::string object = Object("fresh.o");
  host_.answer = [&](const Prepared& p) {
    return p.node == fresh ? test::ToolCommand("compile fresh -o " + object) : std::string();
  };
  test::WriteFile("fresh", "#ifdef USE_H\n#include \"h.h\"\n#endif\n");
  test::SetModificationTime("fresh", 1000, 0);
  test::WriteFile("h.h", "int a;\n");
  test::SetModificationTime("h.h", 1000, 0);
  os::RemoveFile(object);
  ASSERT_EQ(host_.record().buildAll("Debug", 0), 1);
  EXPECT_EQ(host_.record().isOutOfDate("Debug", fresh), 0);
  test::WriteFile("h.h", "int b;\n");
  EXPECT_EQ(host_.record().isOutOfDate("Debug", fresh), 1);
}

TEST_F(Extension, WithoutAHookOnlyTheOpenFailureReachesTheStandardErrorStream) {
  // A header dated an hour ahead: newer than the object, said by no one.
  test::WriteFile("fresh", "#include \"ahead.h\"\n");
  test::SetModificationTime("fresh", 1000, 0);
  test::WriteFile("ahead.h", "");
  // os::Now() counts nanoseconds and the file time is set in seconds, hence the division before
  // the hour of 3600 is added.
  test::SetModificationTime("ahead.h", os::Now() / 1000000000 + 3600, 0);
  ::testing::internal::CaptureStderr();
  // The header's time is far beyond the object's 2000, so the answer is 1 although the source
  // itself is older.
  EXPECT_EQ(host_.record().isOutOfDate("Debug", Named("fresh")), 1);
  // Fetching the text also ends the capture, so it must follow the call being watched.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace orlix
