/*
 * Checks which files a link or archive command is taken to write, judged from its words alone.
 * LinkOutputsOf gets the words already split and lists every output in order, while LinkOutputOf
 * takes the whole command line and gives a single name, or an empty string when there isn't
 * exactly one. Both tests run through tables of commands, so a new form of command needs only a
 * new row.
 */
#include "commands/link_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os.h"

namespace orlix {
namespace {

TEST(LinkOutput, TheFilesTheCommandNamesAsItsOutput) {
  using Outputs = std::vector<std::string>;
  // For ar the output is the first operand after the operation letters, once modifiers have taken
  // theirs: in "rb old.o libx.a new.o" the b claims old.o, which leaves libx.a. An -o that ends
  // the command still counts as an output, with an empty name, unlike a command that has none.
  struct Case {
    const char* name;
    const char* command;
    Outputs outputs;
  } cases[] = {
      {"-o FILE", "g++ -o bin/app Debug/a.o Debug/b.o", {"bin/app"}},
      {"-oFILE", "gcc Debug/a.o -obin/app -lm", {"bin/app"}},
      {"--output", "ld --output app a.o", {"app"}},
      {"--output=", "clang --output=app a.o", {"app"}},
      {"quoted", "g++ -o \"/p/my dir/app\" a.o", {"/p/my dir/app"}},
      {"two, in order", "g++ -o app a.o -o other", {"app", "other"}},
      {"-o without a file", "g++ a.o -o", {""}},
      {"none named", "g++ a.o b.o", {}},
      {"nothing", "", {}},
      {"ar", "ar rcs lib/libx.a a.o b.o", {"lib/libx.a"}},
      {"ar with a dash", "ar -rcs libx.a a.o", {"libx.a"}},
      {"ar's letters in words", "ar -r -c -s libx.a a.o", {"libx.a"}},
      {"ar by path", "/usr/bin/ar crs libx.a a.o", {"libx.a"}},
      {"a prefixed ar", "x86_64-linux-gnu-ar rcs libx.a a.o", {"libx.a"}},
      {"gcc-ar with a plugin", "gcc-ar --plugin /p/lto.so rcs libx.a a.o", {"libx.a"}},
      {"ar.exe", "C:/mingw/bin/AR.EXE rcs libx.a a.o", {"libx.a"}},
      {"ar after a member (b)", "ar rb old.o libx.a new.o", {"libx.a"}},
      {"ar with a count (N)", "ar dN 2 libx.a a.o", {"libx.a"}},
      {"ar's o is a modifier", "ar rcso libx.a a.o", {"libx.a"}},
      {"ar from a script", "ar -M", {}},
      {"ar's arguments from a file", "ar rcs @args", {}},
      {"ar without an archive", "ar rcs", {}},
      {"ar without operation letters", "ar a.o b.o -o app", {}},
      {"not ar: a name that holds ar", "star -o out.tar", {"out.tar"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Splitting comes first, so the quoted path with a space arrives as one word without its
    // quotes.
    EXPECT_EQ(LinkOutputsOf(os::SplitCommandLine(c.command)), c.outputs);
  }
}

TEST(LinkOutput, TheOneOutputIsOnlyOneThatCanBeTold) {
  struct Case {
    const char* command;
    const char* output;
  } cases[] = {
      {"g++ -o app a.o", "app"},
      {"g++ -o app a.o -o app", "app"},  // the same file twice
      {"g++ -o app a.o -o other", ""},   // which one?
      {"g++ a.o -o", ""},
      {"g++ a.o", ""},  // a.out is for the caller to say
      {"ar rcs libx.a a.o", "libx.a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(LinkOutputOf(c.command), c.output);
  }
}

}  // namespace
}  // namespace orlix
