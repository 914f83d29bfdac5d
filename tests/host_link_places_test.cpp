// Where a link writes out of the tree, row by row: its outputs named from
// the project's directory go to the build directory, and a link that reads
// one of them by its place in the tree reads it there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/command_text.h"
#include "host/link_places.h"
#include "platform/os.h"
#include "tests/support/test_support.h"

namespace orlix {
namespace {

using Words = std::vector<std::string>;

TEST(LinkPlaces, PutsWhatTheLinkNamesFromTheProjectInTheBuildDirectory) {
  test::TempDir dir;  // an absolute directory on every system
  const std::string project = dir / "p/", build = dir / "out/";
  struct Case {
    const char* name;
    std::string command;
    Words placed;  // empty: the command as it was
  } cases[] = {
      {"-o FILE", "gcc a.o -o Debug/app", {"gcc", "a.o", "-o", build + "Debug/app"}},
      {"-oFILE", "gcc a.o -oDebug/app", {"gcc", "a.o", "-o" + build + "Debug/app"}},
      {"--output=FILE", "ld a.o --output=app", {"ld", "a.o", "--output=" + build + "app"}},
      {"an archive", "ar rcs Debug/libz.a a.o", {"ar", "rcs", build + "Debug/libz.a", "a.o"}},
      {"a name with a blank",
       "gcc a.o -o \"Debug/my app\"",
       {"gcc", "a.o", "-o", build + "Debug/my app"}},
      {"a word with a single quote",
       "gcc a.o -Wl,-rpath,it's -o Debug/app",
       {"gcc", "a.o", "-Wl,-rpath,it's", "-o", build + "Debug/app"}},
      {"an absolute output", "gcc a.o -o " + os::QuoteWord(build + "Debug/app"), {}},
      {"an output that leaves the project", "gcc a.o -o ../bin/app", {}},
      {"no output", "gcc a.o", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written as the system's command lines are.
    Words given = os::SplitCommandLine(c.command);
    std::string command;
    for (const std::string& word : given)
      command += (command.empty() ? "" : " ") + os::QuoteWord(word);
    LinkPlaces places;
    const std::string placed = places.Place(command, project, build);
    if (c.placed.empty()) {
      EXPECT_EQ(placed, command);
    } else {
      EXPECT_EQ(os::SplitCommandLine(placed), c.placed);
      EXPECT_EQ(SplitShellWords(placed), c.placed);  // orlixmake's own reading
    }
    // In the tree, nothing moves.
    EXPECT_EQ(LinkPlaces().Place(command, project, project), command);
  }
}

TEST(LinkPlaces, ALinkReadsAnotherLinksOutputWhereItWasPlaced) {
  test::TempDir dir;
  LinkPlaces places;
  places.Place("ar rcs Debug/libz.a a.o", dir / "lib/", dir / "out/lib/");
  const std::string program = "gcc main.o ../lib/Debug/libz.a ../lib/Debug/a.o -o Debug/app";
  EXPECT_EQ(os::SplitCommandLine(places.Place(program, dir / "app/", dir / "out/app/")),
            (Words{"gcc", "main.o", dir / "out/lib/Debug/libz.a", "../lib/Debug/a.o", "-o",
                   dir / "out/app/Debug/app"}));
  // A project built in its tree reads it there too.
  EXPECT_EQ(os::SplitCommandLine(places.Place(program, dir / "app/", dir / "app/")),
            (Words{"gcc", "main.o", dir / "out/lib/Debug/libz.a", "../lib/Debug/a.o", "-o",
                   "Debug/app"}));
}

}  // namespace
}  // namespace orlix
