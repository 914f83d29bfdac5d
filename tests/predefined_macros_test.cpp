// Asking compilers what they predefine: which are asked, how their answer
// is read, that a hostile one costs a bounded time and gives nothing, and
// that a build asks each compiler once.
#include "depend/predefined_macros.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>

#include "host/document.h"
#include "platform/os.h"
#include "tests/support/recording_host.h"
#include "tests/support/test_support.h"

namespace orlix {
namespace {

// Tests the query for predefined macros from its parts up to the whole library. The first tests
// call the parts directly: the choice of compilers and languages, the parser of the answer, and
// the runner that limits a query. The fixture's tests then put a shell script in the compiler's
// place and ask the library whether a File is out of date. The times of the sources, headers and
// objects are set so that this depends on which #include the macros let through, which makes the
// answer show whether they were used.
TEST(PredefinedMacros, AsksGccLikeCompilersInTheSourcesLanguage) {
  for (const char* yes : {"gcc", "/usr/bin/gcc-12", "x86_64-linux-gnu-g++", "clang++", "cc",
                          "C:\\mingw\\bin\\gcc.exe", "arm-none-eabi-gcc"})
    EXPECT_TRUE(IsGccLike(yes)) << yes;
  for (const char* no : {"as", "ld", "cl.exe", "omtool", "ccache", "distcc", "gccgo-tool"})
    EXPECT_FALSE(IsGccLike(no)) << no;
  // A language named by the options wins over the source's extension, so "c++" with a.c gives c++;
  // an empty option and "none" leave it to the extension. An empty result stands for a source that
  // is not preprocessed, such as b.s, or a.S once the options say "assembler".
  struct Case {
    const char* option;
    const char* source;
    const char* language;
  } cases[] = {
      {"", "src/a.c", "c"},    {"", "a.cpp", "c++"},     {"", "b.S", "assembler-with-cpp"},
      {"", "b.s", ""},         {"", "notes.txt", ""},    {"c++", "a.c", "c++"},
      {"none", "a.cc", "c++"}, {"assembler", "a.S", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PreprocessedLanguage(c.option, c.source), c.language);
}

TEST(PredefinedMacros, ReadsDefinesAndRefusesAnythingElse) {
  PredefinedMacros macros;
  // The input mixes both line endings, a macro with parameters and one without a value.
  ASSERT_TRUE(
      ParsePredefined("#define __GNUC__ 12\n#define __x86_64__ 1\r\n"
                      "#define __has_x(A,B) 0\n#define EMPTY\n",
                      &macros));
  ASSERT_EQ(macros.defines.size(), 4u);
  // The value keeps the space before it, and a macro's parameters stay with its name, so name and
  // value joined give back the text after "#define ".
  EXPECT_EQ(macros.defines[0], std::make_pair(std::string("__GNUC__"), std::string(" 12")));
  EXPECT_EQ(macros.defines[2].first, "__has_x(A,B)");
  // One bad line refuses the whole answer, even after a good one as in the fourth text; an empty
  // answer is refused too.
  for (const char* hostile : {"#define 1bad 1\n", "#define\n", "#undef X\n",
                              "#define A 1\nrm -rf /\n", "#include \"x.h\"\n", ""})
    EXPECT_FALSE(ParsePredefined(hostile, &macros)) << hostile;
}

TEST(PredefinedMacros, AHangingOrFloodingCompilerGivesNothingInBoundedTime) {
  if (os::kSlashOptions) GTEST_SKIP() << "the shell's commands";
  // The flood below writes 100,000,000 bytes, far beyond the 1,048,576 given here.
  RunnerQuery query(500, size_t{1} << 20);
  std::string output;
  EXPECT_TRUE(query.Ask("sh -c \"printf '#define A 1\\n'\"", "", nullptr, &output));
  EXPECT_EQ(output, "#define A 1\n");
  const auto start = std::chrono::steady_clock::now();
  // Left to itself, this command alone would take 30 seconds, so the bound of 10 checked below
  // holds only if the query cuts it short. A compiler that ends with a code other than 0 gives
  // nothing either.
  EXPECT_FALSE(query.Ask("sleep 30", "", nullptr, &output));
  EXPECT_FALSE(query.Ask("sh -c \"head -c 100000000 /dev/zero | tr '\\0' x\"", "", nullptr, &output));
  EXPECT_FALSE(query.Ask("exit 3", "", nullptr, &output));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // The flag is already set when the query starts.
  std::atomic<int32_t> abort{1};
  EXPECT_FALSE(query.Ask("sleep 30", "", &abort, &output));
}

// Through the library: a compiler that counts how often it is asked.
class CompilerQuery : public ::testing::Test {
 protected:
  // The script adds a line to runs and then becomes gcc with the same arguments, so the lines
  // count the queries while the answers stay gcc's own. Skipping here skips the test's body too.
  void SetUp() override {
    if (os::kSlashOptions || std::system("gcc --version > /dev/null 2>&1") != 0)
      GTEST_SKIP() << "needs gcc and a shell";
    test::WriteFile(dir_ / "counting-gcc",
                    "#!/bin/sh\necho run >> '" + dir_.path() + "runs'\nexec gcc \"$@\"\n");
    std::system(("chmod +x '" + dir_.path() + "counting-gcc'").c_str());
    test::MakeDirectory("Debug");
  }

  // The script makes the file on its first run, so a missing file means no runs.
  size_t Runs() {
    std::string runs = test::Exists(dir_ / "runs") ? test::ReadFile(dir_ / "runs") : "";
    return static_cast<size_t>(std::count(runs.begin(), runs.end(), '\n'));
  }

  // Must stand before inDir_, which is initialized from its path; the members are destroyed in the
  // reverse order.
  test::TempDir dir_;
  test::InDirectory inDir_{dir_.path()};
};

TEST_F(CompilerQuery, EachCompilerIsAskedOnceAndItsAnswerDecides) {
  const int64_t T = 1700000000;
  // The third value sets a file's time relative to T: the source and l.h are older than the
  // objects at 0, w.h is newer. Were both branches followed, w.h would make every object out of
  // date.
  test::WriteTimedFile({"a.c",
                        "#ifdef __linux__\n#include \"l.h\"\n#endif\n"
                        "#ifndef __linux__\n#include \"w.h\"\n#endif\n",
                        -9},
                       T);
  test::WriteTimedFile({"l.h", "", -9}, T);
  test::WriteTimedFile({"w.h", "", 5}, T);  // newer, and never read on Linux
  Document doc;
  ProjectNode* root = doc.Add(nullptr, "OrlixProject");
  ProjectNode* files = doc.Add(root, "Files");
  ProjectNode* configuration = doc.Add(doc.Add(root, "Configurations"), "Configuration");
  doc.SetAttribute(configuration, "Name", "Debug");
  doc.SetAttribute(configuration, "CParam", "-c $(Source) -o $(Object) -O2");
  std::vector<ProjectNode*> nodes;
  for (int i = 0; i < 5; ++i) {
    ProjectNode* file = doc.Add(files, "File");
    const std::string object = "a" + std::to_string(i) + ".o";
    doc.SetAttribute(file, "FileType", "1");
    doc.SetAttribute(file, "RelativePath", "a.c");
    doc.SetAttribute(file, "Output", object.c_str());
    test::WriteTimedFile({"Debug/" + object, "", 0}, T);
    nodes.push_back(file);
  }
  // The last File's own options change what the compiler predefines.
  doc.SetAttribute(doc.Add(nodes[4], "CParam"), "Debug", "-c $(Source) -o $(Object) -O0");
  test::LoadedLibrary library;
  test::RecordingHost host(library.entry());
  test::SettingsTexts texts;
  texts.compilerPath = dir_.path() + "counting-gcc";
  ASSERT_EQ(host.Setup(texts, root), 1);
  // Ten checks, but two distinct sets of options: the first four Files share one answer, the last
  // needs its own, and the second round asks nothing new.
  for (int round = 0; round < 2; ++round) {
    for (ProjectNode* node : nodes) EXPECT_EQ(host.record().isOutOfDate("Debug", node), 0);
  }
  EXPECT_EQ(Runs(), 2u);  // -O2 and -O0
  EXPECT_TRUE(host.reports.empty());
  // Now the header in the branch that is read is newer than the object. The changed result shows
  // that the zeros above did not come from ignoring the headers.
  test::WriteTimedFile({"l.h", "", 5}, T);
  EXPECT_EQ(host.record().isOutOfDate("Debug", nodes[0]), 1);
}

TEST_F(CompilerQuery, ACompilerThatPrintsHostileNamesGivesNoneAndEveryBranchIsFollowed) {
  // None of the three names is a valid identifier: one starts with a digit, one holds a semicolon,
  // one is a control character.
  test::WriteFile(dir_ / "hostile-gcc",
                  "#!/bin/sh\nprintf '#define 1bad x\\n#define a;b 1\\n#define \\001 2\\n'\n");
  std::system(("chmod +x '" + dir_.path() + "hostile-gcc'").c_str());
  const int64_t T = 1700000000;
  // Only w.h is newer than the object, so the File can be out of date through that #include alone.
  // Taking _WIN32 as undefined would skip it and miss a needed compile.
  test::WriteTimedFile({"a.c", "#ifdef _WIN32\n#include \"w.h\"\n#endif\n", -9}, T);
  test::WriteTimedFile({"w.h", "", 5}, T);
  test::WriteTimedFile({"Debug/a.o", "", 0}, T);
  Document doc;
  ProjectNode* root = doc.Add(nullptr, "OrlixProject");
  ProjectNode* file = doc.Add(doc.Add(root, "Files"), "File");
  doc.SetAttribute(file, "FileType", "1");
  doc.SetAttribute(file, "RelativePath", "a.c");
  doc.SetAttribute(file, "Output", "a.o");
  ProjectNode* configuration = doc.Add(doc.Add(root, "Configurations"), "Configuration");
  doc.SetAttribute(configuration, "Name", "Debug");
  doc.SetAttribute(configuration, "CParam", "-c $(Source) -o $(Object)");
  test::LoadedLibrary library;
  test::RecordingHost host(library.entry());
  test::SettingsTexts texts;
  texts.compilerPath = dir_.path() + "hostile-gcc";
  ASSERT_EQ(host.Setup(texts, root), 1);
  // Without the compiler's own macros, _WIN32 is not known: w.h counts.
  EXPECT_EQ(host.record().isOutOfDate("Debug", file), 1);
}

}  // namespace
}  // namespace orlix
