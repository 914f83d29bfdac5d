// The kept layout: a project laid out once stands for its file while the
// file, what the run gives and what its settings read are as they were,
// and never once any of them changed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "boundary/host_string.h"
#include "boundary/project_node.h"
#include "host/host_files.h"
#include "host/layout_cache.h"
#include "host/project_file.h"
#include "tests/support/test_support.h"

namespace orlix {
namespace {

namespace fs = std::filesystem;

// The project draws on what the tests below change: an environment variable read by way of CFLAGS,
// a pattern over src, and a variable that the command line can override. The raw string needs its
// own delimiter because the text contains a closing parenthesis followed by a quote.
const char kProject[] = R"xml(<OrlixProject>
  <Toolchain Compiler="gcc" Linker="gcc" DependencyFiles="off"/>
  <Variable Name="CFLAGS" Value="-O2 $(env:LAYOUT_FLAGS)"/>
  <Step Command="sh gen.sh $(CFLAGS)" Inputs="gen.sh" Outputs="gen/config.h"/>
  <Files>
    <Glob FileType="1" Pattern="src/*.c" Output="$(Stem).o"/>
    <File FileType="1" RelativePath="extra/one.c" Output="one.o">
      <CParam Debug="$(CParam) -DONE"/>
    </File>
  </Files>
  <Configurations>
    <Configuration Name="Debug" CParam="-c $(Source) -o $(Object) $(CFLAGS)"
                   LinkParam="$(Objects) -o $(Config)/app"/>
  </Configurations>
</OrlixProject>
)xml";

// Everything a run takes from a laid-out project, as text.
std::string Described(const ProjectFile& p) {
  // Two projects count as equal when these texts are equal, so a field that is not written here
  // can differ without a test noticing.
  std::string d = p.directory + "\n";
  // A std::function, because the lambda calls itself by name for the children.
  const std::function<void(const ProjectNode*, int)> node = [&](const ProjectNode* n, int depth) {
    // The depth becomes indentation, so a node hung under the wrong parent changes the text. The
    // attributes form a ring that starts and ends at the record inside the node, and that record
    // is not an attribute itself.
    d += std::string(depth, ' ') + ReadText(n->name);
    for (const AttributeRecord* a = n->attributes.next; a != &n->attributes; a = a->next)
      d += std::string(" ") + ReadText(a->name) + "=" + ReadText(a->value);
    d += "\n";
    for (const ProjectNode* c = FirstChild(n); c != nullptr; c = NextSibling(c)) node(c, depth + 1);
  };
  node(p.document.root(), 0);
  for (const SourceFile& f : p.files) {
    // The node's name is included to show that each file still points at its own element of the
    // tree.
    d += "file " + std::to_string(f.type) + " " + f.source + " " + f.output + " at " +
         ReadText(f.node->name) + "\n";
  }
  const Toolchain& t = p.toolchain;
  d += t.compiler + t.altCompiler + t.assembler + t.linker + t.launcher +
       std::to_string(t.dependencyFiles) + "\n";
  for (const std::string& c : p.configurations) d += "configuration " + c + "\n";
  const ProjectSettings& s = p.settings;
  d += s.buildDir + "\n" + s.digest + "\n";
  for (const auto& [configuration, steps] : s.steps) {
    for (const StepSpec& step : steps) d += configuration + " step " + step.command + "\n";
  }
  for (const auto& [configuration, values] : s.values) {
    for (const auto& [name, value] : values) d += configuration + " " + name + "=" + value + "\n";
  }
  for (const std::string& unset : s.unsetEnvironment) d += "unset " + unset + "\n";
  for (const Problem& w : p.warnings) d += "warning " + w.where + ": " + w.message + "\n";
  return d;
}

// Public: each case of a table changes what the layout was made from.
class KeptLayout : public ::testing::Test {
 public:
  // Besides gtest, the table test calls this before each case, so it must undo what a case did to
  // the settings, the environment and the files. A source that a case added stays in src, and the
  // fresh load then finds it like any other.
  void SetUp() override {
    // This comes before LayoutFile is asked for, since the name depends on the build directory,
    // which one of the cases changes.
    run_ = RunSettings();
    // Where a case left a link to /dev/zero, this removes the link and not what it points to.
    fs::remove(LayoutFile());
    path_ = dir_ / "p.oxp";
    test::WriteFile(path_, kProject);
    test::MakeDirectory(dir_ / "src");
    test::MakeDirectory(dir_ / "extra");
    test::WriteFile(dir_ / "src/a.c", "");
    test::WriteFile(dir_ / "src/b.c", "");
    // A project file written this moment gets no kept layout, so it is made to look old before the
    // first load.
    Age(path_);
    environment_ = {{"LAYOUT_FLAGS", "-g"}};
    // The lambda looks in the map at each call, so a case has only to change the map. Returning
    // false says that the variable is unset, which is different from set and empty.
    run_.environment = [this](const std::string& name, std::string* value) {
      auto found = environment_.find(name);
      if (found == environment_.end()) return false;
      *value = found->second;
      return true;
    };
    // The first run makes the layout's directory beside the patterns'
    // sources, which changes the directory they were found in; the second
    // keeps a layout that stands.
    for (int run = 0; run < 2; ++run) {
      // After the loop cold_ holds the second load, the one the standing layout was made from, and
      // the tests compare with that.
      ASSERT_TRUE(Cold(&cold_));
      KeepLayout(*cold_);
    }
  }
  // The file saved long enough ago that no edit could go unseen.
  static void Age(const std::string& path) {
    test::SetModificationTime(path, std::time(nullptr) - 100, 0);
  }
  bool Cold(std::unique_ptr<ProjectFile>* project) {
    // Each load gets a new object, so nothing of an earlier one can pass for its result. Kept does
    // the same.
    project->reset(new ProjectFile);
    std::string error;
    const bool loaded = LoadProjectFile(path_, project->get(), &error, run_);
    EXPECT_EQ(error, "");
    return loaded;
  }
  // False means that the layout does not stand. The project has then been replaced by a new object
  // all the same and is not to be used.
  bool Kept(std::unique_ptr<ProjectFile>* project) {
    project->reset(new ProjectFile);
    return LoadKeptLayout(path_, run_, project->get());
  }
  // Follows the build directory set in run_ at the time of the call, so the name can differ before
  // and after a case changes it.
  std::string LayoutFile() const { return LayoutFileOf(dir_ / "p.oxp", run_.buildDir); }

  test::TempDir dir_;
  std::string path_;
  // What run_.environment looks in, instead of the environment of the test process.
  std::map<std::string, std::string> environment_;
  RunSettings run_;
  std::unique_ptr<ProjectFile> cold_;
};

TEST_F(KeptLayout, StandsForTheFileAsLoadingItWould) {
  std::unique_ptr<ProjectFile> kept;
  ASSERT_TRUE(Kept(&kept));
  EXPECT_EQ(Described(*kept), Described(*cold_));
  EXPECT_EQ(kept->path, path_);
  // No XML is held, which tells a kept layout from a project read from its file; the one
  // WithPlaces returns does have it.
  EXPECT_EQ(kept->xml, nullptr);
  EXPECT_EQ(kept->read.identity, cold_->read.identity);
  // Read from the file again for a mistake's place, the same Files.
  const ProjectFile* placed = WithPlaces(*kept);
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(Described(*placed), Described(*cold_));
  EXPECT_NE(placed->xml, nullptr);
}

TEST_F(KeptLayout, GoesOnceAnythingItWasMadeFromChanges) {
  struct Case {
    const char* name;
    std::function<void(KeptLayout*)> change;
  } cases[] = {
      {"the project file edited",
       [](KeptLayout* t) {
         // One more newline leaves the project's meaning as it was, yet the layout must go, since
         // it stands for the file and not for its meaning. Ageing the file keeps a recent save
         // from being the reason.
         test::WriteFile(t->path_, std::string(kProject) + "\n");
         Age(t->path_);
       }},
      {"the project file replaced by one of the same bytes",
       [](KeptLayout* t) {
         // The bytes are the same and the time is set in the same way, so the file's identity has
         // to tell the two apart.
         test::WriteFile(t->path_ + ".new", kProject);
         Age(t->path_ + ".new");
         fs::rename(t->path_ + ".new", t->path_);
       }},
      {"a value given to the run",
       [](KeptLayout* t) {
         t->run_.overrides.push_back({"CFLAGS", "-O0"});
       }},
      {"a value of a variable nothing uses",
       [](KeptLayout* t) {
         // No text in the project mentions NOBODY, so the commands would come out alike. The
         // layout goes because the values given to the run are compared, used or not.
         t->run_.overrides.push_back({"NOBODY", "x"});
       }},
      {"another build directory", [](KeptLayout* t) { t->run_.buildDir = t->dir_ / "out/"; }},
      {"an environment variable read",
       [](KeptLayout* t) { t->environment_["LAYOUT_FLAGS"] = "-g3"; }},
      {"an environment variable read unset",
       [](KeptLayout* t) { t->environment_.erase("LAYOUT_FLAGS"); }},
      {"a source added where a pattern looks",
       [](KeptLayout* t) { test::WriteFile(t->dir_ / "src/c.c", ""); }},
      {"a source removed where a pattern looks",
       [](KeptLayout* t) { fs::remove(t->dir_ / "src/b.c"); }},
      {"a source renamed where a pattern looks",
       [](KeptLayout* t) { fs::rename(t->dir_ / "src/b.c", t->dir_ / "src/d.c"); }},
      {"the layout cut short",
       [](KeptLayout* t) {
         // Loses the last byte alone, the smallest cut there is.
         const std::string bytes = test::ReadFile(t->LayoutFile());
         test::WriteFile(t->LayoutFile(), bytes.substr(0, bytes.size() - 1));
       }},
      {"the layout a link to /dev/zero",
       [](KeptLayout* t) {
         // /dev/zero has no end, so reading the layout until the end of the file would not return.
         fs::remove(t->LayoutFile());
         fs::create_symlink("/dev/zero", t->LayoutFile());
       }},
      {"the layout gone", [](KeptLayout* t) { fs::remove(t->LayoutFile()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from a layout made afresh, so that the change of this case alone can be what makes it
    // go.
    SetUp();
    c.change(this);
    std::unique_ptr<ProjectFile> kept;
    EXPECT_FALSE(Kept(&kept));
  }
}

TEST_F(KeptLayout, IsNotKeptForAFileThatCouldStillChangeUnseen) {
  // SetUp has already kept a layout. Without removing it, the check at the end would find that
  // one.
  fs::remove(LayoutFile());
  // Not aged, unlike in SetUp: a second edit could leave the same modification time, and the
  // layout would then stand for text it was not made from.
  test::WriteFile(path_, kProject);  // saved just now
  ASSERT_TRUE(Cold(&cold_));
  KeepLayout(*cold_);
  EXPECT_FALSE(test::Exists(LayoutFile()));
}

TEST_F(KeptLayout, ABrokenLayoutIsNeverTakenAndNeverReadOutsideItself) {
  const std::string whole = test::ReadFile(LayoutFile());
  // The damage begins after the header line, so it is the content that must be found broken and
  // not the format's name.
  const std::string header = std::string(kLayoutFormat.header) + "\n";
  // Every cut, and bytes changed all through it (numbers out of range,
  // counts far beyond what is left, texts that claim a gigabyte, or a
  // value of the project's changed).
  for (size_t size = header.size(); size < whole.size(); ++size) {
    // The sizes run from the header alone to one byte short of the whole.
    test::WriteFile(LayoutFile(), whole.substr(0, size));
    std::unique_ptr<ProjectFile> kept;
    EXPECT_FALSE(Kept(&kept)) << "cut at " << size;
  }
  // Each round starts again from the whole layout, so one byte at a time is wrong. Steps of 7
  // sample the file rather than try each byte.
  for (size_t at = header.size(); at < whole.size(); at += 7) {
    std::string bytes = whole;
    // Exclusive or with a value other than zero always changes the byte: 0x61 becomes 0x3b, for
    // example. Even a change inside a text, which could still be read as a text, must be refused.
    bytes[at] = static_cast<char>(bytes[at] ^ 0x5a);
    test::WriteFile(LayoutFile(), bytes);
    std::unique_ptr<ProjectFile> kept;
    EXPECT_FALSE(Kept(&kept)) << "changed at " << at;
  }
}

// The bytes this process has read so far, as the system counts them.
uint64_t BytesRead() {
  std::istringstream io(test::ReadFile("/proc/self/io"));
  std::string name;
  uint64_t value = 0;
  while (io >> name >> value && name != "rchar:") {
  }
  return value;
}

TEST_F(KeptLayout, OneLargerThanItsFileCouldMakeIsNeitherReadNorTaken) {
  // Its header, then more than any layout of the project could be, however
  // many Files its patterns found: told by its size, never read whole.
  test::WriteFile(LayoutFile(), std::string(kLayoutFormat.header) + "\n");
  fs::resize_file(LayoutFile(), uint64_t{512} << 20);
  const uint64_t before = BytesRead();
  std::unique_ptr<ProjectFile> kept;
  EXPECT_FALSE(Kept(&kept));
  EXPECT_LT(BytesRead() - before, uint64_t{1} << 20);
  // Written afresh by the next run that keeps one.
  KeepLayout(*cold_);
  EXPECT_TRUE(Kept(&kept));
}

TEST_F(KeptLayout, WhatARunKilledWhileItWroteOneLeftGoesWithTheNext) {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  waitpid(child, nullptr, 0);
  const std::string left = LayoutFile() + ".new-" + std::to_string(child) + "-0";
  test::WriteFile(left, std::string(kLayoutFormat.header) + "\nhalf of it");
  KeepLayout(*cold_);
  EXPECT_FALSE(test::Exists(left));
  std::unique_ptr<ProjectFile> kept;
  EXPECT_TRUE(Kept(&kept));
}

}  // namespace
}  // namespace orlix
