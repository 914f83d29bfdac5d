// The entry point, the interface registry and Setup, through the loaded
// library and the records alone.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "boundary/project_node.h"
#include "host/document.h"
#include "platform/os.h"
#include "plugin/setup.h"
#include "tests/support/recording_host.h"
#include "tests/support/test_support.h"

namespace orlix {
namespace {

using test::LoadedLibrary;
using test::RecordingHost;
using test::SettingsTexts;

TEST(SearchPath, ToolDirComesFirstOnce) {
  // One such entry fits and two do not: "T:" with one makes 1102 characters, with both 2203. The
  // short "b" behind them is dropped as well, so the list ends at the first entry that does not
  // fit.
  const std::string longEntry(1100, 'x');
  struct Case {
    const char* name;
    bool set;
    std::string old;
    std::string tool;
    std::string expected;
  } cases[] = {
      {"unset", false, "", "T", "T"},
      {"empty", true, "", "T", "T"},
      {"kept after", true, "a:b", "T", "T:a:b"},
      {"already first", true, "T:a", "T", "T:a"},
      {"elsewhere stays", true, "a:T", "T", "T:a:T"},
      {"empty entries kept", true, "a::b", "T", "T:a::b"},
      {"whole entries that fit", true, longEntry + ":" + longEntry + ":b", "T", "T:" + longEntry},
      // "T:" and the entry, with the terminator: the entry's length + 3 bytes.
      {"one past the limit", true, std::string(kSearchPathLimit - 2, 'y'), "T", "T"},
      {"exactly the limit", true, std::string(kSearchPathLimit - 3, 'y'), "T",
       "T:" + std::string(kSearchPathLimit - 3, 'y')},
      {"tool alone too long", true, "a", std::string(kSearchPathLimit, 't'),
       std::string(kSearchPathLimit, 't')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A null old value stands for an unset variable. Unset and empty both give the tool directory
    // without a trailing separator, since an empty entry would mean the current directory on
    // POSIX. The limit does not cut the tool directory itself: one that is too long comes back
    // whole.
    std::string result = SearchPathWithToolDir(c.set ? &c.old : nullptr, c.tool, ':');
    EXPECT_EQ(result, c.expected);
  }
}

class Plugin : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = doc_.Add(nullptr, "OrlixProject");
    ProjectNode* files = doc_.Add(root_, "Files");
    // One File for each type that is built: 1 takes the compiler, 2 the assembler, 3 the
    // alternative compiler. The link follows them, hence the order cc, as, alt, ld in the expected
    // lists.
    const char* types[] = {"1", "2", "3"};
    for (const char* type : types) {
      ProjectNode* file = doc_.Add(files, "File");
      doc_.SetAttribute(file, "FileType", type);
      doc_.SetAttribute(file, "Output", "never.o");
    }
    ProjectNode* configurations = doc_.Add(root_, "Configurations");
    ProjectNode* debug = doc_.Add(configurations, "Configuration");
    // The configuration has a name but no parameters, so a composed command is just the tool's
    // path and a blank.
    doc_.SetAttribute(debug, "Name", "Debug");
    dir_ = test::CurrentDir();
    // Setup changes the search path of the whole test process; TearDown puts the saved value back,
    // or later tests would run with this one's tool directory in front.
    os::GetEnv(os::kPathVariable, &savedPath_);
  }
  void TearDown() override { os::SetEnv(os::kPathVariable, savedPath_); }

  // The tools that a build composes with: the commands BuildAll hands on,
  // which run nothing since the host empties each of them.
  std::vector<std::string> ComposedTools(RecordingHost& host) {
    // Emptied first, so that a test which composes more than once on the same host sees just the
    // latest build.
    host.prepared.clear();
    host.answer = [](const test::Prepared&) { return std::string(); };
    host.record().buildAll("Debug", 1);
    std::vector<std::string> tools;
    for (const test::Prepared& p : host.prepared) tools.push_back(p.command);
    return tools;
  }

  // The tag ends up in the composed commands and so tells which Setup a text came from. The
  // project directory carries none, because it has to be a real directory.
  SettingsTexts Texts(const std::string& tag) {
    SettingsTexts t;
    t.compilerPath = "cc" + tag;
    t.altCompilerPath = "alt" + tag;
    t.assemblerPath = "as" + tag;
    t.linkerPath = "ld" + tag;
    t.projectDir = dir_;
    t.extraDir = "extra" + tag;
    t.toolDir = "tools" + tag;
    return t;
  }

  LoadedLibrary library_;
  Document doc_;
  ProjectNode* root_;
  std::string dir_;
  std::string savedPath_;
};

TEST_F(Plugin, EntryFillsTheFiveSlotsAndNothingElse) {
  EXPECT_EQ(library_.entry()(nullptr), nullptr);

  // The 16 bytes behind the record catch a write past its end.
  const size_t kSize = sizeof(MakeInterface) + 16;
  unsigned char bytes[kSize + alignof(MakeInterface)];
  // Steps to the first aligned address in the buffer. With an alignment of 8 and an address that
  // leaves 3, it skips 5 bytes; the outer remainder turns a skip of 8 into 0 when the address is
  // aligned already.
  auto* record = reinterpret_cast<MakeInterface*>(
      bytes +
      (alignof(MakeInterface) - reinterpret_cast<uintptr_t>(bytes) % alignof(MakeInterface)) %
          alignof(MakeInterface));
  unsigned char* raw = reinterpret_cast<unsigned char*>(record);
  std::memset(raw, 0xAB, kSize);
  char name[] = "probe";
  // Set after the fill, as the pattern would otherwise stand as the name's pointer. 6 counts the
  // terminator, 5 the text alone. The copy for comparison is taken after this, so the name is part
  // of it.
  record->name = HostString{name, 6, 5};
  std::vector<unsigned char> before(raw, raw + kSize);

  const auto* extension = static_cast<const OrlixExtension*>(library_.entry()(record));
  ASSERT_NE(extension, nullptr);
  EXPECT_EQ(extension->size, sizeof(OrlixExtension));
  EXPECT_EQ(extension->version, static_cast<uint32_t>(ORLIXMAKE_ABI_VERSION));
  // The same order everywhere: the 32-bit offsets are asserted in the header.
  EXPECT_EQ(offsetof(OrlixExtension, version), 4u);
  EXPECT_EQ(offsetof(OrlixExtension, setBuildOptions), 8u);
  // Filling the same record again hands back the same extension, not a new one.
  EXPECT_EQ(static_cast<const OrlixExtension*>(library_.entry()(record)), extension);

  // The five slots lie side by side from setup to abort. Each byte outside that range, the tail
  // included, must be as it was.
  const size_t slotsBegin = offsetof(MakeInterface, setup);
  const size_t slotsEnd = offsetof(MakeInterface, abort) + sizeof(record->abort);
  for (size_t i = 0; i < kSize; ++i) {
    if (i >= slotsBegin && i < slotsEnd) continue;
    EXPECT_EQ(raw[i], before[i]) << "byte " << i;
  }
  EXPECT_NE(record->setup, nullptr);
  EXPECT_NE(record->isOutOfDate, nullptr);
  EXPECT_NE(record->compileFile, nullptr);
  EXPECT_NE(record->buildAll, nullptr);
  EXPECT_NE(record->abort, nullptr);
  EXPECT_STREQ(name, "probe");
}

// ready turns to 1 through Setup, not through the entry point that filled the record.
TEST_F(Plugin, SetupTakesEveryStringAndMarksTheCurrentInterfaceReady) {
  RecordingHost host(library_.entry());
  EXPECT_EQ(host.record().ready, 0);
  ASSERT_EQ(host.Setup(Texts("1"), root_), 1);
  EXPECT_EQ(host.record().ready, 1);
  EXPECT_EQ(ComposedTools(host), (std::vector<std::string>{"cc1 ", "as1 ", "alt1 ", "ld1 "}));
}

TEST_F(Plugin, SetupRefusesInOrderAndKeepsWhatCameBefore) {
  // A refused field leaves it and every later one as the previous Setup left
  // them; the fields before it are taken.
  const char* order[] = {"assemblerPath", "compilerPath", "altCompilerPath", "linkerPath",
                         "projectDir",    "extraDir",     "toolDir"};
  for (int refused = 0; refused < 7; ++refused) {
    SCOPED_TRACE(order[refused]);
    LoadedLibrary fresh;
    RecordingHost host(fresh.entry());
    // A complete Setup in each round provides the "1" texts that a refused second Setup must leave
    // in place.
    ASSERT_EQ(host.Setup(Texts("1"), root_), 1);
    std::string pathBefore;
    os::GetEnv(os::kPathVariable, &pathBefore);

    SettingsTexts second = Texts("2");
    second.interfaceName = "unknown";
    std::string* fields[] = {&second.assemblerPath, &second.compilerPath, &second.altCompilerPath,
                             &second.linkerPath,    &second.projectDir,   &second.extraDir,
                             &second.toolDir};
    // An empty text is what makes Setup refuse the field. The pointers stand in the order in which
    // Setup takes the fields, so the index tells which ones came before.
    fields[refused]->clear();
    // A value that neither the entry point nor a successful Setup leaves, so that a refused call
    // which writes either 0 or 1 would be noticed.
    host.record().ready = 5;
    EXPECT_EQ(host.Setup(second, root_), 0);

    // Fields before the refused one come from the second Setup. With refused at 2, the assembler
    // (0) and compiler (1) are new, the alternative compiler (2) and linker (3) old: cc2, as2,
    // alt1, ld1.
    auto tag = [&](int field) { return refused > field ? "2" : "1"; };
    EXPECT_EQ(ComposedTools(host),
              (std::vector<std::string>{
                  std::string("cc") + tag(1) + " ", std::string("as") + tag(0) + " ",
                  std::string("alt") + tag(2) + " ", std::string("ld") + tag(3) + " "}));
    std::string pathAfter;
    os::GetEnv(os::kPathVariable, &pathAfter);
    // The tool directory is the last field, so a refusal at any of the seven leaves the search
    // path alone.
    EXPECT_EQ(pathAfter, pathBefore);
    EXPECT_EQ(host.record().ready, 5);
  }
}

// The root is checked before any text is taken: unlike a refused field, a null root leaves even
// the first one, the assembler, at its old value.
TEST_F(Plugin, SetupWithANullRootChangesNothing) {
  RecordingHost host(library_.entry());
  ASSERT_EQ(host.Setup(Texts("1"), root_), 1);
  EXPECT_EQ(host.Setup(Texts("2"), nullptr), 0);
  EXPECT_EQ(ComposedTools(host), (std::vector<std::string>{"cc1 ", "as1 ", "alt1 ", "ld1 "}));
  EXPECT_EQ(host.record().setup(nullptr), 0);
}

TEST_F(Plugin, SetupSelectsTheInterfaceByExactName) {
  RecordingHost first(library_.entry(), "Alpha");
  RecordingHost second(library_.entry(), "alpha");  // another key
  // Filled last, so it is the current interface until a Setup names another.
  RecordingHost nameless(library_.entry(), nullptr);
  SettingsTexts texts = Texts("");

  // The last record filled is current; an unknown or empty name keeps it.
  texts.interfaceName = "ALPHA";
  ASSERT_EQ(first.Setup(texts, root_), 1);
  EXPECT_EQ(nameless.record().ready, 1);
  EXPECT_EQ(first.record().ready, 0);
  texts.interfaceName = "";
  ASSERT_EQ(first.Setup(texts, root_), 1);
  EXPECT_EQ(first.record().ready, 0);

  texts.interfaceName = "Alpha";
  // Called through the nameless record, yet it is Alpha that becomes ready: the name in the
  // settings selects, not the record whose slot was called.
  ASSERT_EQ(nameless.Setup(texts, root_), 1);
  EXPECT_EQ(first.record().ready, 1);
  EXPECT_EQ(second.record().ready, 0);
  EXPECT_EQ(ComposedTools(first).size(), 4u);  // the build calls Alpha's hooks
  EXPECT_TRUE(second.prepared.empty());
  EXPECT_TRUE(nameless.prepared.empty());

  texts.interfaceName = "alpha";
  ASSERT_EQ(first.Setup(texts, root_), 1);
  EXPECT_EQ(second.record().ready, 1);
}

TEST_F(Plugin, ASecondRecordOfTheSameNameReplacesTheFirst) {
  RecordingHost first(library_.entry(), "same");
  RecordingHost second(library_.entry(), "same");
  RecordingHost other(library_.entry(), "other");
  // The replaced record keeps its filled slots; it is just no longer the one its name leads to.
  EXPECT_NE(first.record().setup, nullptr);
  SettingsTexts texts = Texts("");
  texts.interfaceName = "same";
  ASSERT_EQ(other.Setup(texts, root_), 1);
  EXPECT_EQ(second.record().ready, 1);
  EXPECT_EQ(first.record().ready, 0);
}

// A compiler path that claims 4 GiB: copying it cannot be allocated.
OrlixMakeEntryFn hungryEntry;
// A free function that gets the entry point through a global, as it is handed to WithLittleMemory
// without the fixture. It answers 0 or 1, which leaves negative results to mean that memory could
// not be bounded.
int SetupWithAHugeString() {
  Document doc;
  ProjectNode* root = doc.Add(nullptr, "OrlixProject");
  RecordingHost host(hungryEntry);
  char small[] = "cc";
  TextPool pool;
  MakeSettings settings = {};
  // The length claims 4294967294 bytes while the buffer holds 3, so the allocation must fail
  // before anything is copied. This is why it runs under bounded memory. The other texts are
  // valid, leaving this one as the cause.
  settings.compilerPath = HostString{small, UINT32_MAX, UINT32_MAX - 1};
  for (HostString* s : {&settings.altCompilerPath, &settings.assemblerPath, &settings.linkerPath,
                        &settings.projectDir, &settings.extraDir, &settings.toolDir}) {
    *s = pool.Add("x");
  }
  settings.projectRoot = root;
  return host.record().setup(&settings) == 0 ? 0 : 1;
}

TEST_F(Plugin, SetupAnswersZeroWhenMemoryRunsOut) {
  hungryEntry = library_.entry();
  int result = test::WithLittleMemory(SetupWithAHugeString);
  if (result < 0) GTEST_SKIP() << "memory cannot be bounded here";
  EXPECT_EQ(result, 0);
}

TEST_F(Plugin, ToolDirLeadsTheSearchPathOnce) {
  RecordingHost host(library_.entry());
  os::SetEnv(os::kPathVariable, "first" + std::string(1, os::kPathListSeparator) + "second");
  SettingsTexts texts = Texts("");
  texts.toolDir = "tooldir";
  ASSERT_EQ(host.Setup(texts, root_), 1);
  // The second Setup finds the directory already in front and must not add it again.
  ASSERT_EQ(host.Setup(texts, root_), 1);
  std::string path;
  ASSERT_TRUE(os::GetEnv(os::kPathVariable, &path));
  const char sep = os::kPathListSeparator;
  EXPECT_EQ(path, std::string("tooldir") + sep + "first" + sep + "second");

  // A search path past the limit keeps ToolDir and whole entries that fit.
  std::string entry(1500, 'e');
  os::SetEnv(os::kPathVariable, entry + sep + entry);
  ASSERT_EQ(host.Setup(texts, root_), 1);
  ASSERT_TRUE(os::GetEnv(os::kPathVariable, &path));
  EXPECT_EQ(path, "tooldir" + std::string(1, sep) + entry);
}

TEST_F(Plugin, ToolsAreFoundThroughToolDir) {
  // A copy under a name of its own, in a directory only ToolDir names.
  test::TempDir tools;
  std::string tool = test::ToolPath();
  // Keeps ".exe" where the tool has it; otherwise the substring starts at the end and adds
  // nothing.
  std::string copy = tools / ("pathtool" + tool.substr(tool.find(".exe") == std::string::npos
                                                           ? tool.size()
                                                           : tool.find(".exe")));
  std::filesystem::copy_file(tool, copy);
  RecordingHost host(library_.entry());
  SettingsTexts texts = Texts("");
  // Drops the separator that ends the temporary directory's path.
  texts.toolDir = tools.path().substr(0, tools.path().size() - 1);
  ASSERT_EQ(host.Setup(texts, root_), 1);
  host.answer = [](const test::Prepared&) { return std::string("pathtool say found"); };
  // The first File under Files, of type 1. The host's answer replaces its command with a bare
  // program name, which has to be looked up on the search path.
  host.record().compileFile("Debug", FirstChild(FirstChild(root_)));
  ASSERT_EQ(host.reports.size(), 1u);
  EXPECT_EQ(host.reports[0].output, "found\n");
  EXPECT_EQ(host.reports[0].exitCode, 0u);
}

}  // namespace
}  // namespace orlix
