// What a compile command says of its macros, kept as one text for every
// command that defines the same.
#include "commands/search_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orlix {
namespace {

// -O2 and -x stay among the expected words because they change what gcc predefines; paths, outputs
// and -MMD do not.
TEST(MacroOptions, CommandsThatDefineTheSameKeepOneTextThatReadsBackAsTheSame) {
  const struct {
    const char* name;
    const char* command;
    std::vector<std::string> words;
  } cases[] = {
      {"every kind, -imacros files first",
       "gcc -c a.c -o a.o -Iinc -DX -UY -O2 -include cfg.h -imacros m.h -x c -MMD",
       {"gcc", "-O2", "-x", "c", "-DX=1", "-UY", "-include", "m.h", "-include", "cfg.h"}},
      {"another File's compile, the same macros", "gcc -DX=1 -c b.c -o b.o -Iother",
       {"gcc", "-DX=1"}},
      {"a value with a blank and quotes", "cc \"-DMSG=\\\"a b\\\"\" -DF(x)=x",
       {"cc", "-DMSG=\"a b\"", "-DF(x)=x"}},
      {"none; how diagnostics look changes none", "gcc -c a.c -fdiagnostics-color=always",
       {"gcc"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The text is checked through the words it reads back as, so its own format is not fixed here.
    const std::string text = MacroOptionsOf(ReadSearchOptions(c.command, false));
    EXPECT_EQ(MacroWordsOf(text), c.words);
    // Reading the words as a command must give the identical text, or equal commands could end up
    // with different ones.
    EXPECT_EQ(MacroOptionsOf(ReadSearchOptions(MacroWordsOf(text), false)), text);
  }
  // -DX means -DX=1, and neither the source, the output nor the place of the option counts.
  EXPECT_EQ(MacroOptionsOf(ReadSearchOptions("gcc -DX -c a.c", false)),
            MacroOptionsOf(ReadSearchOptions("gcc -c b.c -DX=1 -o b.o", false)));
}

}  // namespace
}  // namespace orlix
