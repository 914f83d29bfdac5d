// What orlixmake may remove: outputs of the project, inside its trees,
// resolved as the system resolves them; every victim stays byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "host/path_names.h"
#include "host/removal.h"
#include "tests/support/test_support.h"

namespace orlix {
namespace {

namespace fs = std::filesystem;

// A project's directory is resolved from the one it lies in once that one
// was: every link on the way is still followed, wherever it stands.
TEST(PathNames, ADirectoryOfAFileIsResolvedThroughEveryLinkOnItsWay) {
  test::TempDir tmp;
  // The expected paths are built on the canonical top. Were the temporary directory itself reached
  // through a link, they would otherwise differ from the resolved ones.
  const std::string top = fs::canonical(tmp.path()).string() + "/";
  fs::create_directories(top + "real/p1");
  fs::create_directories(top + "real/p2");
  fs::create_directories(top + "other/p3");
  fs::create_directory_symlink(top + "real", top + "via");
  // With this second link, via/p4 passes through two: via leads to real, and p4 in it leads on to
  // other/p3.
  fs::create_directory_symlink(top + "other/p3", top + "real/p4");
  const struct {
    const char* name;
    std::string file;
    std::string directory;  // "" where there is none
  } cases[] = {
      {"a directory of links' first", top + "real/p1/a.oxp", top + "real/p1/"},
      {"beside it", top + "real/p2/a.oxp", top + "real/p2/"},
      {"through a link above it", top + "via/p2/a.oxp", top + "real/p2/"},
      {"a link itself", top + "real/p4/a.oxp", top + "other/p3/"},
      {"a link itself, through a link", top + "via/p4/a.oxp", top + "other/p3/"},
      {"with a dot", top + "real/./p1/a.oxp", top + "real/p1/"},
      {"with two dots", top + "real/p4/../p2/a.oxp", top + "other/p2/"},
      {"nothing there", top + "real/p9/a.oxp", ""},
  };
  // Needed by the row with two dots. In real/p4/../p2 the link is followed first, to other/p3, and
  // going up from there gives other, so the answer is other/p2. Striking out p4/.. as text would
  // give real/p2, which exists too and would be wrong.
  fs::create_directories(top + "other/p2");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string directory;
    // A directory that is not there must give false, and what the result then holds is not looked
    // at.
    EXPECT_EQ(DirectoryOfFile(c.file, &directory), !c.directory.empty());
    if (!c.directory.empty()) {
      EXPECT_EQ(directory, c.directory);
    }
  }
}

TEST(Removals, JudgeOutputsByWhereTheyResolve) {
  // "Debug" of the project is a link to another tree; "gone" does not exist.
  const std::map<std::string, std::string> links = {{"/p/Linked", "/elsewhere"}};
  // Replaces the real resolver, so no path here has to exist. It gets a directory with its final
  // slash, fails for one with "gone" in it, and turns /p/Linked into /elsewhere.
  DirectoryResolver resolve = [&links](const std::string& dir, std::string* resolved) {
    std::string d = dir.substr(0, dir.size() - 1);  // without its final "/"
    if (d.find("gone") != std::string::npos) return false;
    for (const auto& link : links) {
      if (d.compare(0, link.first.size(), link.first) == 0)
        d = link.second + d.substr(link.first.size());
    }
    *resolved = d;
    return true;
  };
  // The first argument lists the trees in which files may be removed, here the project and a build
  // tree; the second is the directory that relative paths are taken from.
  Removals removals({"/p", "/build"}, "/p", resolve);
  // Being an output and lying inside a tree are separate conditions, so outputs outside are added
  // as well: ../victim.o has to be refused for its place although the project claims it.
  for (const char* output : {"Debug/a.o", "Debug/sub/../b.o", "/p/bin/app", "/build/Debug/c.o",
                             "../victim.o", "/other/app", "Linked/d.o", "gone/e.o"})
    removals.AddOutput(output);
  struct Case {
    const char* path;
    RemovalVerdict verdict;
  } cases[] = {
      {"Debug/a.o", RemovalVerdict::kRemovable},
      {"./Debug/a.o", RemovalVerdict::kRemovable},
      {"/p/Debug/a.o", RemovalVerdict::kRemovable},
      {"Debug/b.o", RemovalVerdict::kRemovable},
      {"bin/app", RemovalVerdict::kRemovable},
      {"/build/Debug/c.o", RemovalVerdict::kRemovable},
      {"a.c", RemovalVerdict::kNotAnOutput},
      {"Debug/x.o", RemovalVerdict::kNotAnOutput},
      {"Debug", RemovalVerdict::kNotAnOutput},
      {"Debug/a.o/..", RemovalVerdict::kNotAnOutput},
      {"../victim.o", RemovalVerdict::kOutside},
      {"/other/app", RemovalVerdict::kOutside},
      {"Linked/d.o", RemovalVerdict::kOutside},
      {"gone/e.o", RemovalVerdict::kAbsent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The spelling of a path does not count: Debug/b.o is found although it was added as
    // Debug/sub/../b.o, and /p/Debug/a.o is the same file as Debug/a.o. An output whose directory
    // cannot be resolved is absent, not outside.
    EXPECT_EQ(removals.Judge(c.path), c.verdict);
  }
}

TEST(Removals, RemoveOnlyRegularFilesOfTheProjectInsideItsTree) {
  test::TempDir dir;
  const std::string project = dir / "project/";
  const std::string outside = dir / "outside/";
  fs::create_directories(project + "Debug");
  fs::create_directories(outside);
  std::string root;
  // The root has to be resolved as the outputs are, or a link on the way to the temporary
  // directory would make every output look as if it lay outside.
  ASSERT_TRUE(ResolveDirectory(project, &root));
  Removals removals({root}, project);

  test::WriteFile(project + "Debug/a.o", "object");
  test::WriteFile(outside + "victim.txt", "victim");
  test::WriteFile(project + "a.c", "int main;");
  // Here the last part of the path is the link, so the directory is inside the tree and the
  // refusal comes from the kind of file. With Escape below, a directory on the way is the link,
  // and the refusal comes from the place.
  fs::create_symlink(outside + "victim.txt", project + "Debug/linked.o");
  fs::create_symlink(outside, project + "Escape");
  test::WriteFile(outside + "e.o", "victim object");
  fs::create_directory(project + "Debug/dir.o");
  for (const char* output :
       {"Debug/a.o", "Debug/linked.o", "Escape/e.o", "../outside/victim.txt", "Debug/dir.o"})
    removals.AddOutput(output);

  struct Case {
    const char* path;
    bool removed;
    const char* why;
  } cases[] = {
      {"a.c", false, "not made by this project"},
      {"Debug/linked.o", false, "not a regular file that orlixmake can remove"},
      {"Escape/e.o", false, "outside the project's directory"},
      {"../outside/victim.txt", false, "outside the project's directory"},
      {"Debug/dir.o", false, "not a regular file that orlixmake can remove"},
      {"Debug/a.o", true, ""},
      {"Debug/a.o", false, ""},  // gone already: nothing to say
  };
  // The rows share one tree and their order counts: the first row for Debug/a.o removes it, and
  // the second finds it gone, which gives false with no reason.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // New for every row, so an empty text shows that Remove gave no reason and not that an old one
    // was cleared.
    std::string why;
    EXPECT_EQ(removals.Remove(c.path, &why), c.removed);
    EXPECT_EQ(why, c.why);
  }
  // The return values alone would not show a file deleted through a link, so the disk is looked at
  // as well: the victims' contents, the link itself and the directory must still be there.
  EXPECT_EQ(test::ReadFile(outside + "victim.txt"), "victim");
  EXPECT_EQ(test::ReadFile(outside + "e.o"), "victim object");
  EXPECT_EQ(test::ReadFile(project + "a.c"), "int main;");
  EXPECT_TRUE(fs::is_symlink(project + "Debug/linked.o"));
  EXPECT_TRUE(fs::is_directory(project + "Debug/dir.o"));
  EXPECT_FALSE(fs::exists(project + "Debug/a.o"));
}

}  // namespace
}  // namespace orlix
