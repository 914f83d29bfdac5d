// The include tree and the out-of-date decision on real files with set
// times; the decision through the loaded library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "depend/disk.h"
#include "depend/include_graph.h"
#include "depend/snapshot.h"
#include "depend/source_scan.h"
#include "host/document.h"
#include "platform/os.h"
#include "plugin/app.h"
#include "tests/support/recording_host.h"
#include "tests/support/test_support.h"

namespace orlix {
namespace {

// Both the files' times and the object's are set from this value, so no result depends on the
// clock or on how fast the test writes.
const int64_t T = 1700000000;  // the object's time, in seconds

using FileSpec = test::TimedFile;
using test::NativePath;

class OutOfDate : public ::testing::Test {
 protected:
  void SetUp() override {
    test::MakeDirectory("Debug");
    root_ = doc_.Add(nullptr, "OrlixProject");
    files_ = doc_.Add(root_, "Files");
  }

  // The third field is an offset in seconds from T: 0 is the object's own time, 1 is a second
  // newer, -9 is nine seconds older. A fourth, where given, adds a part of a second.
  void Write(const FileSpec& f) { test::WriteTimedFile(f, T); }

  // A null argument leaves its attribute out altogether, which the tests below use for a File
  // without a type, source or Output. The new node stays in the shared files_ element.
  ProjectNode* File(const char* type, const char* source, const char* output) {
    ProjectNode* file = doc_.Add(files_, "File");
    if (type) doc_.SetAttribute(file, "FileType", type);
    if (source) doc_.SetAttribute(file, "RelativePath", source);
    if (output) doc_.SetAttribute(file, "Output", output);
    return file;
  }

  // Goes through the slot that the library filled in the host's record. No test of this fixture
  // calls Setup, so the answers here come without a compiler path or a project directory having
  // been handed over.
  int32_t Check(const ProjectNode* node, const char* configuration = "Debug") {
    return host_.record().isOutOfDate(configuration, node);
  }

  // Declaration order matters: the directory exists before it is entered, and the library is
  // loaded before its entry point goes to the host. Destruction runs backwards, so the host goes
  // while the library is still loaded.
  test::TempDir dir_;
  test::InDirectory inDir_{dir_.path()};
  test::LoadedLibrary library_;
  test::RecordingHost host_{library_.entry()};
  Document doc_;
  ProjectNode* root_;
  ProjectNode* files_;
};

// Lies in Debug because the File's Output is just "a.o" and the configuration asked about is
// Debug.
const FileSpec kObject = {"Debug/a.o", "", 0};

TEST_F(OutOfDate, ComparesTheObjectWithEveryFileTheSourceReaches) {
  struct Case {
    const char* name;
    // Written in order before the check. The binary row passes its length, 20, to std::string,
    // since the text begins with a NUL byte and a plain literal would give an empty string.
    std::vector<FileSpec> files;
    // 1 means out of date, 0 up to date. Newer is strict: a source at T against an object at T
    // gives 0. For the deep header, a.c and b.h at T-9 do not matter; c.h at T+1 alone turns the
    // answer to 1.
    int32_t expected;
    const char* source = "a.c";
  } cases[] = {
      {"object missing", {{"a.c", "", -10}}, 1},
      {"source a second newer", {kObject, {"a.c", "", 1}}, 1},
      {"source newer within the second", {kObject, {"a.c", "", 0, 5000}}, 1},
      {"equal times", {kObject, {"a.c", "", 0}}, 0},
      {"source older", {kObject, {"a.c", "", -1}}, 0},
      {"header two levels deep newer",
       {kObject,
        {"a.c", "#include \"b.h\"\n", -9},
        {"b.h", "#include \"c.h\"\n", -9},
        {"c.h", "", 1}},
       1},
      {"all older",
       {kObject,
        {"a.c", "#include \"b.h\"\n", -9},
        {"b.h", "#include \"c.h\"\n", -9},
        {"c.h", "", -1}},
       0},
      {"only the second of two headers newer",
       {kObject,
        {"a.c", "#include \"b.h\"\n#include <c.h>\n", -9},
        {"b.h", "", -9},
        {"c.h", "", 1}},
       1},
      {"below the second header",
       {kObject,
        {"a.c", "#include \"b.h\"\n#include \"c.h\"\n", -9},
        {"b.h", "", -9},
        {"c.h", "#include \"d.h\"\n", -9},
        {"d.h", "", 1}},
       1},
      {"behind an include that does not open",
       {kObject, {"a.c", "#include <stdio.h>\n#include \"late.h\"\n", -9}, {"late.h", "", 1}},
       1},
      {"a cycle, older",
       {kObject,
        {"a.c", "#include \"a.h\"\n", -9},
        {"a.h", "#include \"b.h\"\n", -9},
        {"b.h", "#include \"a.h\"\n", -9}},
       0},
      {"a cycle, newer",
       {kObject,
        {"a.c", "#include \"a.h\"\n", -9},
        {"a.h", "#include \"b.h\"\n", -9},
        {"b.h", "#include \"a.h\"\n", 2}},
       1},
      {"a header that includes itself",
       {kObject, {"a.c", "#include \"a.h\"\n", -9}, {"a.h", "#include \"a.h\"\n", -9}},
       0},
      {"a directive inside a block comment, which the compiler does not read",
       {kObject, {"a.c", "/*\n#include \"hidden.h\"\n*/\n", -9}, {"hidden.h", "", 1}},
       0},
      {"names found beside the including file",
       {kObject, {"src/a.c", "#include \"h.h\"\n", -9}, {"src/h.h", "", 1}, {"h.h", "", -9}},
       1,
       "src/a.c"},
      {"not in the current directory",
       {kObject, {"src/a.c", "#include \"h.h\"\n", -9}, {"src/h.h", "", -9}, {"h.h", "", 1}},
       0,
       "src/a.c"},
      {"a source path written with backslashes",
       {kObject, {"src/a.c", "#include \"h.h\"\n", -9}, {"src/h.h", "", 1}},
       1,
       "src\\a.c"},
      {"CR LF line ends", {kObject, {"a.c", "#include \"b.h\"\r\n", -9}, {"b.h", "", 1}}, 1},
      {"a binary source",
       {kObject, {"a.c", std::string("\0\xff#include \"b.h\"\0\n\x01", 20), 1}},
       1},
      {"one line of 10 MB", {kObject, {"a.c", std::string(10 << 20, 'x'), -1}}, 0},
      {"a source that does not open", {kObject}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A directory for each row keeps one row's headers from being found by the next. The Debug
    // made in SetUp lies elsewhere, so it is made again here.
    test::TempDir cwd;
    test::InDirectory inCwd(cwd.path());
    test::MakeDirectory("Debug");
    for (const FileSpec& f : c.files) Write(f);
    ::testing::internal::CaptureStderr();  // the messages are the scan's own concern
    EXPECT_EQ(Check(File("1", c.source, "a.o")), c.expected);
    ::testing::internal::GetCapturedStderr();
  }
}

// The element's name and FileType decide before any file counts. None of the objects named here
// exist, so a type that is built answers 1 for the missing object, while types 0 and 4 answer 0 in
// spite of it.
TEST_F(OutOfDate, AnswersWithoutFilesForOtherElementsAndTypes) {
  // Added by hand, as File() fixes the element's name. Element names compare without regard to
  // case, for the root as well.
  ProjectNode* lower = doc_.Add(files_, "fILE");
  doc_.SetAttribute(lower, "FileType", "1");
  doc_.SetAttribute(lower, "Output", "missing.o");
  struct Case {
    const char* name;
    const ProjectNode* node;
    const char* configuration;
    int32_t expected;
  } cases[] = {
      {"root", root_, "Debug", 1},
      {"root in another case", doc_.Add(nullptr, "orlixproject"), "Debug", 1},
      {"root without a configuration", root_, nullptr, 0},
      {"Files", files_, "Debug", 0},
      {"null node", nullptr, "Debug", 0},
      {"type 0", File("0", "a.c", "missing.o"), "Debug", 0},
      {"type 4", File("4", "a.c", "missing.o"), "Debug", 0},
      {"type absent", File(nullptr, "a.c", "missing.o"), "Debug", 0},
      {"types 1 to 3", File("3", "a.c", "missing.o"), "Debug", 1},
      {"File in any case", lower, "Debug", 1},
      {"no Output", File("1", "a.c", nullptr), "Debug", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Check(c.node, c.configuration), c.expected);
  }
}

// A directory where the object should be counts as no object: a.c is ten seconds older than T, and
// the answer is still 1.
TEST_F(OutOfDate, AnObjectThatIsADirectoryOrNoSourceAtAll) {
  test::MakeDirectory(NativePath("Debug/dir.o"));
  Write({"a.c", "", -10});
  EXPECT_EQ(Check(File("1", "a.c", "dir.o")), 1);

  // From here the object exists, so a 0 shows that the source contributed nothing newer.
  Write(kObject);
  const std::string message = std::string(kOpenFailureMessage) + "\n";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Check(File("2", nullptr, "a.o")), 0);  // no RelativePath: nothing to be newer
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), message);

  // The directory gets the present time, later than T, yet does not count as a newer source; it is
  // reported like a file that does not open.
  test::MakeDirectory("srcdir");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Check(File("1", "srcdir", "a.o")), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), message);
}

TEST_F(OutOfDate, ReportsEachQuotedHeaderThatDoesNotOpenOnce) {
  // Angled names found nowhere are the compiler's own: not followed, not
  // reported. A quoted one is reported once, however often it is included.
  Write(kObject);
  // None of x.h and y.h exist. x.h is quoted in both a.c and b.h and y.h is only angled, so the
  // exact comparison below allows a single line.
  Write({"a.c", "#include <x.h>\n#include <x.h>\n#include \"b.h\"\n#include \"x.h\"\n", -9});
  Write({"b.h", "#include <x.h>\n#include <y.h>\n#include \"x.h\"\n", -9});
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Check(File("1", "a.c", "a.o")), 0);
  const std::string message = std::string(kOpenFailureMessage) + "\n";
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), message);
}

TEST_F(OutOfDate, FollowsLongChainsAndLargeWebsOfHeaders) {
  Write(kObject);
  // Only the last header, h1999.h, is newer than the object, so the answer 1 requires following
  // all 2000 levels; a depth limit or an exhausted call stack would show here.
  const int kDepth = 2000;
  Write({"a.c", "#include \"h0.h\"\n", -9});
  for (int i = 0; i < kDepth; ++i) {
    std::string next = i + 1 < kDepth ? "#include \"h" + std::to_string(i + 1) + ".h\"\n" : "";
    Write({"h" + std::to_string(i) + ".h", next, i + 1 < kDepth ? -9 : 1});
  }
  EXPECT_EQ(Check(File("1", "a.c", "a.o")), 1);

  // Every file includes the next two, and the last ones all the first.
  // Wine looks up every new name in the whole directory, so it gets fewer.
  const int kFiles = test::UnderWine() ? 2000 : 10000;
  // The modulo closes the web: with 10000 files, w9999.h includes w0.h and w1.h. The count is
  // known only at run time, so the lambda has to capture it.
  auto name = [kFiles](int i) { return "w" + std::to_string(i % kFiles) + ".h"; };
  Write({"b.c", "#include \"w0.h\"\n", -9});
  for (int i = 0; i < kFiles; ++i) {
    // Two includes a file make the number of paths grow exponentially. The scan can finish only by
    // visiting each file once, not each path.
    Write({name(i), "#include \"" + name(i + 1) + "\"\n#include \"" + name(i + 2) + "\"\n", -9});
  }
  EXPECT_EQ(Check(File("1", "b.c", "a.o")), 0);
  // Replaces the last file with one at T+1. The changed answer shows that a later call looks at
  // the files again instead of repeating its earlier result.
  Write({name(kFiles - 1), "#include \"w0.h\"\n", 1});
  EXPECT_EQ(Check(File("1", "b.c", "a.o")), 1);
}

TEST(SourceScan, ReachesEachFileOnceInTheOrderTheCompilerReadsThem) {
  test::TempDir dir;
  test::InDirectory inDir(dir.path());
  // b.h brings in c.h and d.h before a.c's own include of c.h is met, so that include, the second
  // b.h and the a.c that names itself add nothing.
  test::WriteFile("a.c",
                  "#include \"b.h\"\n#include \"c.h\"\n#include \"b.h\"\n#include \"a.c\"\n");
  test::WriteFile("b.h", "#include \"c.h\"\n#include \"d.h\"\n");
  test::WriteFile("c.h", "");
  test::WriteFile("d.h", "");
  RealDisk disk;
  Snapshot snapshot(disk, nullptr, nullptr, nullptr);
  IncludeGraph& graph = snapshot.GraphFor(IncludeSearch());
  ScanResult scan;
  // The source is given as "./a.c" but listed as "a.c". Were the two spellings kept apart, the
  // file's include of itself would make a fifth node.
  ScanSource(
      graph, "./a.c", [](const DependencyMessage&) {}, &scan);
  std::vector<std::string> order;
  for (uint32_t node : scan.files) order.push_back(graph.node(node).path);
  // b.h twice, and a.c itself: each once.
  EXPECT_EQ(order, (std::vector<std::string>{"a.c", "b.h", "c.h", "d.h"}));
  EXPECT_EQ(graph.size(), 4u);
  EXPECT_EQ(snapshot.reads(), 4u);  // each file once
}

}  // namespace
}  // namespace orlix
