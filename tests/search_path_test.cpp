// Headers found as the compiler finds them, through the loaded library on
// real files: the command's search options, dependency files, macros, and
// what the library says about what it cannot follow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "boundary/project_node.h"
#include "host/document.h"
#include "platform/os.h"
#include "tests/support/recording_host.h"
#include "tests/support/test_support.h"

namespace orlix {
namespace {

// Files are stamped with an offset in seconds from this time: -9 is older than the object, 1 is
// newer, 0 is the same. Fixed stamps spare the tests from waiting on the clock.
const int64_t T = 1700000000;  // the object's time, in seconds

using FileSpec = test::TimedFile;
using test::NativePath;

void Write(const FileSpec& f) { test::WriteTimedFile(f, T); }

// Holds its own copies of the strings, so that a message can be checked after the hook has
// returned.
struct Message {
  int32_t kind;
  std::string file, other;
  int32_t number;
};
// Global because the hook is a plain function with no argument to carry a test's state. SetUp
// empties it, so each test sees its own messages only.
std::vector<Message> messages;
void ORLIXMAKE_CALL CollectMessage(int32_t kind, const char* file, const char* other,
                                   int32_t number) {
  messages.push_back({kind, file, other, number});
}

// Each test writes files, calls Configure, then asks the loaded library about nodes made by File.
// The working directory is a temporary one for the whole test.
class HeaderSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    messages.clear();
    host_.extension()->setMessageHook(CollectMessage);
  }

  // A new project whose configuration Debug has CParam, set up with
  // ProjectDir (by default the current directory).
  void Configure(const std::string& cparam, const std::string& projectDir = ".") {
    // A second call replaces the document and with it every node made before, so pointers from an
    // earlier File must not be used after it. root_ and files_ are set anew here.
    doc_.reset(new Document);
    root_ = doc_->Add(nullptr, "OrlixProject");
    files_ = doc_->Add(root_, "Files");
    ProjectNode* configuration = doc_->Add(doc_->Add(root_, "Configurations"), "Configuration");
    doc_->SetAttribute(configuration, "Name", "Debug");
    doc_->SetAttribute(configuration, "CParam", cparam.c_str());
    test::SettingsTexts texts;
    texts.projectDir = projectDir;
    ASSERT_EQ(host_.Setup(texts, root_), 1);
  }

  // Adds another File node at each call, even for a source already added. Configure must have run,
  // as files_ is null until then. Every node has the output a.o, so all sources of a test are
  // judged against the one object, Debug/a.o.
  ProjectNode* File(const std::string& source, const char* ownParameters = nullptr) {
    Document& doc_ = *this->doc_;
    ProjectNode* file = doc_.Add(files_, "File");
    doc_.SetAttribute(file, "FileType", "1");
    doc_.SetAttribute(file, "RelativePath", source.c_str());
    doc_.SetAttribute(file, "Output", "a.o");
    if (ownParameters != nullptr)
      doc_.SetAttribute(doc_.Add(file, "CParam"), "Debug", ownParameters);
    return file;
  }

  // The order of these members matters: host_ is built from the entry of library_, so it is
  // constructed after it and destroyed before it, and inDir_ likewise comes after dir_ and goes
  // before it.
  test::TempDir dir_;
  test::InDirectory inDir_{dir_.path()};
  test::LoadedLibrary library_;
  test::RecordingHost host_{library_.entry()};
  std::unique_ptr<Document> doc_;
  ProjectNode* root_ = nullptr;
  ProjectNode* files_ = nullptr;
};

// Offset 0 puts the object exactly at T, between the sources at -9 and the headers at 1.
const FileSpec kObject = {"Debug/a.o", "", 0};

// Where two files could match, one is newer than the object and the other older, so the answer
// tells which was chosen. With "-Ii -iquote q", q/x.h is at 1 and i/x.h at -9: a quoted name gives
// 1, an angled one 0.
TEST_F(HeaderSearch, FindsHeadersInTheCompilersOrder) {
  // clang-format off
  struct Case {
    const char* name;
    std::string cparam;
    std::vector<FileSpec> files;
    // 1 when the object is out of date, 0 when it is not.
    int32_t expected;
  } cases[] = {
      {"found through -I", "-c -Iinclude",
       {{"src/a.c", "#include \"x.h\"\n", -9}, {"include/x.h", "", 1}}, 1},
      {"not found without it", "-c",
       {{"src/a.c", "#include \"x.h\"\n", -9}, {"include/x.h", "", 1}}, 0},
      {"a quoted name beside its includer first", "-Iinclude",
       {{"src/a.c", "#include \"x.h\"\n", -9}, {"src/x.h", "", -9}, {"include/x.h", "", 1}}, 0},
      {"an angled name not beside its includer", "-Iinclude",
       {{"src/a.c", "#include <x.h>\n", -9}, {"src/x.h", "", 1}, {"include/x.h", "", -9}}, 0},
      {"-iquote before -I for a quoted name", "-Ii -iquote q",
       {{"a.c", "#include \"x.h\"\n", -9}, {"q/x.h", "", 1}, {"i/x.h", "", -9}}, 1},
      {"-iquote not for an angled name", "-Ii -iquote q",
       {{"a.c", "#include <x.h>\n", -9}, {"q/x.h", "", 1}, {"i/x.h", "", -9}}, 0},
      {"the first directory wins", "-Ia -I b",
       {{"a.c", "#include <x.h>\n", -9}, {"a/x.h", "", -9}, {"b/x.h", "", 1}}, 0},
      {"-isystem, then -idirafter", "-idirafter late -isystem sys",
       {{"a.c", "#include <x.h>\n#include <y.h>\n", -9}, {"sys/x.h", "", -9},
        {"late/x.h", "", 1}, {"late/y.h", "", 1}}, 1},
      {"a quoted directory with blanks", "-I\"my include\" -c",
       {{"a.c", "#include <x.h>\n", -9}, {"my include/x.h", "", 1}}, 1},
      {"a double-quoted one", "\"-Imy include\"",
       {{"a.c", "#include <x.h>\n", -9}, {"my include/x.h", "", 1}}, 1},
      {"a name with a directory part", "-Iinclude",
       {{"src/a.c", "#include \"uv/tree.h\"\n", -9}, {"include/uv/tree.h", "", 1}}, 1},
      {"a name that climbs", "",
       {{"tests/a.c", "#include \"../cJSON.c\"\n", -9}, {"cJSON.c", "", 1}}, 1},
      {"one file, one name", "-I. -Isrc",
       {{"src/a.c", "#include \"../src/b.h\"\n", -9}, {"src/b.h", "#include \"a.c\"\n", -9}}, 0},
      {"a forced include", "-include force.h",
       {{"a.c", "", -9}, {"force.h", "", 1}}, 1},
      {"a macro the command defines",
       "-DLUA_USER_H=\\\"ltests.h\\\"",
       {{"a.c", "#include LUA_USER_H\n", -9}, {"ltests.h", "", 1}}, 1},
      {"an angled one", "-DCONF=<conf.h> -Icfg",
       {{"a.c", "#include CONF\n", -9}, {"cfg/conf.h", "", 1}}, 1},
      {"a macro the file defines", "",
       {{"a.c", "#define H \"h.h\"\n#include H\n", -9}, {"h.h", "", 1}}, 1},
      {"tabs around the directive", "",
       {{"a.c", "\t#\tinclude\t\"h.h\"\t\n", -9}, {"h.h", "", 1}}, 1},
      {"a lone CR between directives", "",
       {{"a.c", "#include \"g.h\"\r#include \"h.h\"\r", -9}, {"g.h", "", -9}, {"h.h", "", 1}}, 1},
      {"options that name nothing", "-Inowhere -include nothing.h -isystem",
       {{"a.c", "#include <x.h>\n", -9}}, 0},
      {"a name that climbs above the root", "",
       {{"a.c", "#include \"../../../../../../../../../../../../../../x.h\"\n", -9}}, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A directory for each case, so that no header of an earlier case can be found by a later one.
    test::TempDir cwd;
    test::InDirectory inCwd(cwd.path());
    for (const FileSpec& f : c.files) Write(f);
    Write(kObject);
    // Comes after the change of directory, because the default project directory is ".".
    Configure(c.cparam);
    ::testing::internal::CaptureStderr();
    // The first file of a case must be its source; the others are headers.
    EXPECT_EQ(host_.record().isOutOfDate("Debug", File(c.files[0].path)), c.expected);
    ::testing::internal::GetCapturedStderr();
  }
}

TEST_F(HeaderSearch, SlashOptionsOnWindows) {
  if (!os::kSlashOptions) GTEST_SKIP() << "only Windows compilers take /I";
  Write({"a.c", "#include <x.h>\n#include <y.h>\n", -9});
  Write({"one/x.h", "", -9});
  Write({"two/y.h", "", 1});
  Write(kObject);
  // One directory is given as a separate word and one joined to the option. Only two/y.h is newer,
  // so 1 also needs the joined form to be read.
  Configure("/I one /Itwo");
  EXPECT_EQ(host_.record().isOutOfDate("Debug", File("a.c")), 1);

  // /D and /U decide conditionals as -D and -U do.
  Write({"b.c",
         "#ifdef WANTED\n#include \"w.h\"\n#endif\n#ifdef UNWANTED\n#include \"u.h\"\n#endif\n",
         -9});
  Write({"w.h", "", -9});
  Write({"u.h", "", 1});
  // The later /U takes back UNWANTED, so the newer u.h is not counted, and w.h is still old: 0.
  Configure("/DWANTED /D UNWANTED /U UNWANTED");
  EXPECT_EQ(host_.record().isOutOfDate("Debug", File("b.c")), 0);
  // With w.h now newer the answer turns to 1, which shows that the 0 above did not come from
  // skipping both conditionals.
  Write({"w.h", "", 1});
  EXPECT_EQ(host_.record().isOutOfDate("Debug", File("b.c")), 1);
}

TEST_F(HeaderSearch, RelativeDirectoriesAreTheToolsAndFilesHaveTheirOwn) {
  // The tools run in proj; the decision resolves from here.
  Write({"proj/src/a.c", "#include <x.h>\n", -9});
  // The newer x.h lies under proj and an older one under the current directory, so 1 means that
  // -Iinclude was taken from the project directory.
  Write({"proj/include/x.h", "", 1});
  Write({"include/x.h", "", -9});
  Write({"own/y.h", "", 1});
  Write({"b.c", "#include <y.h>\n", -9});
  Write(kObject);
  Configure("-Iinclude", dir_ / "proj");
  EXPECT_EQ(host_.record().isOutOfDate("Debug", File("proj/src/a.c")), 1);
  // A File's own parameters give it a search path of its own.
  EXPECT_EQ(host_.record().isOutOfDate("Debug", File("b.c")), 0);
  // The path is absolute, since a relative one would start at proj. The same b.c gave 0 without
  // it, its y.h not being found.
  EXPECT_EQ(host_.record().isOutOfDate("Debug", File("b.c", ("-I" + dir_.path() + "own").c_str())),
            1);
}

TEST_F(HeaderSearch, ManyOptionsAndALoopCostNothingButTime) {
  std::string many;
  // A thousand directories that do not exist stand before the one that holds x.h; the search has
  // to get past them all.
  for (int i = 0; i < 1000; ++i) many += " -Imissing" + std::to_string(i);
  Write({"a.c", "#include <x.h>\n", -9});
  Write({"last/x.h", "", 1});
  Write(kObject);
  if (!os::kSlashOptions) {
    test::MakeDirectory("loop");
    // The link's target is resolved from the directory that holds it, so loop/loop is loop again
    // and the path can be lengthened at will. It needs a shell with ln, hence the condition.
    ASSERT_EQ(std::system("ln -s ../loop loop/loop"), 0);
    many += " -Iloop/loop/loop/loop/loop/loop/loop/loop/loop/loop/loop/loop/loop/loop/loop";
  }
  // The command ends in an -I with no directory after it, which must not spoil the options before
  // it.
  Configure(many + " -Ilast -I");
  EXPECT_EQ(host_.record().isOutOfDate("Debug", File("a.c")), 1);
}

// The source is empty, so a result of 1 can come only from the dependency file. A listed header
// that no longer exists counts like a newer one: a compile has to find out what became of it.
TEST_F(HeaderSearch, CountsWhatTheDependencyFileListsWhenTheCommandAsksForIt) {
  struct Case {
    const char* name;
    const char* parameters;
    std::vector<FileSpec> files;
    // The cases with gone.h show whether the file was read at all: 1 if it was, 0 if it was passed
    // over or is not the one the command names.
    int32_t expected;
  } cases[] = {
      {"a listed header newer",
       "-c -MMD",
       {{"Debug/a.d", "Debug/a.o: a.c gen/h.h\n", -9}, {"gen/h.h", "", 1}},
       1},
      {"a listed header gone", "-c -MD", {{"Debug/a.d", "Debug/a.o: a.c gone.h\n", -9}}, 1},
      {"continued, with escaped blanks",
       "-c -MMD",
       {{"Debug/a.d", "Debug/a.o: a.c \\\n my\\ dir/h.h\n", -9}, {"my dir/h.h", "", 1}},
       1},
      {"all older", "-c -MMD", {{"Debug/a.d", "Debug/a.o: a.c old.h\n", -9}, {"old.h", "", -9}}, 0},
      {"a malformed file is passed over", "-c -MMD", {{"Debug/a.d", "gone.h\n", -9}}, 0},
      {"random bytes are passed over",
       "-c -MMD",
       {{"Debug/a.d", std::string("\x7f\0\x01:\xff", 5), -9}},
       0},
      {"the file -MF names",
       "-c -MMD -MF deps/a.dep",
       {{"deps/a.dep", "a.o: a.c gone.h\n", -9}},
       1},
      {"the file -Wp,-MD names",
       "-c -Wp,-MD,deps/a.dep",
       {{"deps/a.dep", "a.o: a.c gone.h\n", -9}},
       1},
      // A file left from a build that asked for one is not this build's.
      {"a leftover beside the object", "-c", {{"Debug/a.d", "Debug/a.o: a.c gone.h\n", -9}}, 0},
      {"a leftover where the command names none",
       "-c -MMD -MF deps/a.dep",
       {{"Debug/a.d", "Debug/a.o: a.c gone.h\n", -9}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir cwd;
    test::InDirectory inCwd(cwd.path());
    // Older than the object and without includes, so on its own it gives 0.
    Write({"a.c", "", -9});
    Write(kObject);
    for (const FileSpec& f : c.files) Write(f);
    Configure(c.parameters);
    EXPECT_EQ(host_.record().isOutOfDate("Debug", File("a.c")), c.expected);
  }
}

TEST_F(HeaderSearch, NamesWhatCannotBeFollowedAndExplainsItsDecision) {
  // Three includes that cannot be followed, of which two are reported: the quoted name and the
  // macro. The angled system.h, found in no directory of the command, gives no message.
  Write({"src/a.c", "#include \"gone.h\"\n\n#include UNDEFINED\n#include <system.h>\n", -9});
  Write({"include/x.h", "", 1});
  Write({"b.c", "#include <x.h>\n", -9});
  Write(kObject);
  Configure("-Iinclude");
  // A header that is not found does not by itself make the object out of date.
  EXPECT_EQ(host_.record().isOutOfDate("Debug", File("src/a.c")), 0);
  // An assertion rather than an expectation, because the lines below index both messages.
  ASSERT_EQ(messages.size(), 2u);
  // Sorted so that the order of the reports does not matter; the checks rely on the missing kind
  // having the lower number.
  std::sort(messages.begin(), messages.end(),
            [](const Message& a, const Message& b) { return a.kind < b.kind; });
  EXPECT_EQ(messages[0].kind, ORLIXMAKE_MESSAGE_MISSING);
  EXPECT_EQ(messages[0].file, NativePath("src/gone.h"));
  EXPECT_EQ(messages[0].other, NativePath("src/a.c"));
  EXPECT_EQ(messages[1].kind, ORLIXMAKE_MESSAGE_MACRO);
  EXPECT_EQ(messages[1].file, NativePath("src/a.c"));
  EXPECT_EQ(messages[1].other, "UNDEFINED");
  // The directive is on the third line, the blank one counted.
  EXPECT_EQ(messages[1].number, 3);

  OrlixReason reason;
  EXPECT_EQ(host_.extension()->explain("Debug", File("b.c"), &reason), 1);
  EXPECT_EQ(reason.kind, ORLIXMAKE_REASON_NEWER);
  EXPECT_EQ(reason.origin, ORLIXMAKE_ORIGIN_SEARCH_PATH);
  EXPECT_EQ(std::string(reason.path), NativePath("include/x.h"));
  // Times are reported in nanoseconds. T is a 64-bit value, so the product, about 1.7e18, fits.
  EXPECT_EQ(reason.fileTime, (T + 1) * 1000000000);
  EXPECT_EQ(reason.objectTime, T * 1000000000);
  // The project's root stands for the link, not for a compile.
  EXPECT_EQ(host_.extension()->explain("Debug", root_, &reason), 1);
  EXPECT_EQ(reason.kind, ORLIXMAKE_REASON_LINK);
  // The project has no configuration Release and there is no object for it, so the answer is still
  // 1, with the missing object as the reason rather than the newer header.
  EXPECT_EQ(host_.extension()->explain("Release", File("b.c"), &reason), 1);
  EXPECT_EQ(reason.kind, ORLIXMAKE_REASON_OBJECT_MISSING);
  // The Files node is neither a source nor the project, so the result is 0, yet the reason is
  // filled in.
  EXPECT_EQ(host_.extension()->explain("Debug", files_, &reason), 0);
  EXPECT_EQ(reason.kind, ORLIXMAKE_REASON_NOT_COMPILED);
}

}  // namespace
}  // namespace orlix
