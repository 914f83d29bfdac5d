// Final commands made from composed ones: placeholders, the dependency
// file, the launcher.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/compose.h"
#include "host/final_command.h"
#include "tests/support/test_support.h"

namespace orlix {
namespace {

// Checks how a composed command becomes the line a tool gets. GccLike tells by the tool's name
// whether it is a gcc-like compiler, and FinalCommands fills in placeholders, adds -MMD for such a
// compiler and puts the launcher in front. Placeholders holds what all steps share, while each
// call of Make brings the File and object of one step, or a null File for the link. Make returns
// false and sets the error text when a command cannot be made.
TEST(FinalCommand, TellsGccLikeCompilers) {
  for (const char* yes : {"gcc", "/usr/bin/g++", "cc", "c++", "clang", "clang++-15",
                          "x86_64-linux-gnu-gcc-12", "./my tools/gcc", "arm-none-eabi-gcc"}) {
    EXPECT_TRUE(GccLike(yes)) << yes;
  }
  for (const char* no : {"as", "tcc", "gccgo-x", "ld", "mygcc", "ccache", ""}) {
    EXPECT_FALSE(GccLike(no)) << no;
  }
}

TEST(FinalCommand, MakesEachStepsCommand) {
  const Placeholders values("Debug", "/p/", {"Debug/a.o", "Debug/b.o"});
  const SourceFile c{nullptr, kFileTypeC, "a.c", "a.o", {}};
  const SourceFile s{nullptr, kFileTypeAssembly, "s.s", "s.o", {}};
  // Empty settings leave the dependency file on and name no launcher; {false, ""} turns the
  // dependency file off, and the second member names the launcher.
  struct Case {
    const char* name;
    CommandSettings settings;
    const SourceFile* file;
    std::string composed;
    std::string command;
  } cases[] = {
      {"a gcc compile asks for its dependency file",
       {},
       &c,
       "gcc -c $(Source) -o $(Object)",
       "gcc -MMD -c a.c -o Debug/a.o"},
      // Made the command line the tool gets, whichever quotes the composed
      // command used.
      {"after a quoted tool",
       {},
       &c,
       test::ByQuoting("'./my tools/gcc' -c $(Source)", "\"./my tools/gcc\" -c $(Source)"),
       "\"./my tools/gcc\" -MMD -c a.c"},
      {"after a tool named by a placeholder",
       {},
       &c,
       "$(ProjectDir)tools/gcc -c $(Source)",
       "/p/tools/gcc -MMD -c a.c"},
      {"not when it asks itself", {}, &c, "gcc -MD -c $(Source)", "gcc -MD -c a.c"},
      {"nor with -Wp", {}, &c, "gcc -Wp,-MD,x.d -c $(Source)", "gcc -Wp,-MD,x.d -c a.c"},
      {"nor when turned off", {false, ""}, &c, "gcc -c $(Source)", "gcc -c a.c"},
      {"nor for another compiler", {}, &c, "tcc -c $(Source)", "tcc -c a.c"},
      {"nor for assembly", {}, &s, "as $(Source) -o $(Object)", "as s.s -o Debug/a.o"},
      {"the launcher in front", {true, "ccache"}, &c, "gcc -c $(Source)", "ccache gcc -MMD -c a.c"},
      {"never on the link",
       {true, "ccache"},
       nullptr,
       "g++ $(Objects) -o $(Config)/app",
       "g++ Debug/a.o Debug/b.o -o Debug/app"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // Made anew for each row, so that no composed command read for one row can affect the next.
    FinalCommands commands(values, row.settings);
    std::string command, error;
    // The link has no object of its own, so it passes an empty one along with its null File.
    ASSERT_TRUE(
        commands.Make(row.composed, row.file, row.file ? "Debug/a.o" : "", &command, &error))
        << error;
    EXPECT_EQ(command, row.command);
  }
}

// The Files of a project share a composed command, read once: each File's
// command is still its own, also after another composed one came between.
TEST(FinalCommand, FilesThatShareAComposedCommandEachGetTheirOwn) {
  const Placeholders values("Debug", "/p/", {"Debug/a.o", "Debug/b.o"});
  // One object serves all the steps here, since what it keeps from one call to the next is what is
  // tested.
  FinalCommands commands(values, {});
  const SourceFile a{nullptr, kFileTypeC, "a.c", "a.o", {}};
  const SourceFile b{nullptr, kFileTypeC, "sub dir/b.c", "b.o", {}};
  const std::string compile = "gcc -c $(Source) -o $(Object)";
  // The first and last steps are the same: after another File and the link came between, a.c must
  // get exactly its first command again. The second has a blank in its path, so quotes must be
  // added for that File only.
  struct Step {
    const SourceFile* file;
    std::string composed;
    std::string object;
    std::string command;
  } steps[] = {
      {&a, compile, "Debug/a.o", "gcc -MMD -c a.c -o Debug/a.o"},
      {&b, compile, "Debug/b.o", "gcc -MMD -c \"sub dir/b.c\" -o Debug/b.o"},
      {nullptr, "gcc $(Objects) -o app", "", "gcc Debug/a.o Debug/b.o -o app"},
      {&a, compile, "Debug/a.o", "gcc -MMD -c a.c -o Debug/a.o"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.command);
    std::string command, error;
    ASSERT_TRUE(commands.Make(step.composed, step.file, step.object, &command, &error)) << error;
    EXPECT_EQ(command, step.command);
  }
}

TEST(FinalCommand, SaysWhatCannotBeFilledIn) {
  const Placeholders values("Debug", "/p/", {});
  FinalCommands commands(values, {});
  const SourceFile c{nullptr, kFileTypeC, "a.c", "a.o", {}};
  std::string command, error;
  // Passed in place of a composed command, this value makes Make fail with a message that names
  // the File and the configuration.
  EXPECT_FALSE(commands.Make(kMissingParameter, &c, "Debug/a.o", &command, &error));
  EXPECT_EQ(error, "a.c has no compiler parameters for configuration Debug");
  // With a null File the message speaks of the link instead. The same error string is used again,
  // and comparing it whole shows that the earlier text was replaced, not added to.
  EXPECT_FALSE(commands.Make("gcc $(Nope)", nullptr, "", &command, &error));
  EXPECT_EQ(error, "the link: unknown placeholder $(Nope)");
}

}  // namespace
}  // namespace orlix
