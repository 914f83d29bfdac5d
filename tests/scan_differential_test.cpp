// The scan held against the compiler on generated sources: nested
// conditionals, guards, once-only headers, #elif chains, macros defined in
// headers and on the command line. Whatever gcc -M lists, the scan must
// reach, with the command's macros and with those of a command composed
// that the host may add to; what it reaches beyond that is counted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "commands/search_options.h"
#include "depend/dependency_file.h"
#include "depend/disk.h"
#include "depend/paths.h"
#include "depend/predefined_macros.h"
#include "depend/snapshot.h"
#include "depend/source_scan.h"
#include "platform/os.h"
#include "tests/support/test_support.h"

namespace orlix {
namespace {

// Headers are named h0.h to h5.h, and the body of header n includes just headers numbered above n.
// That makes the include graph acyclic, so unguarded headers cannot include themselves without
// end.
constexpr int kHeaders = 6;

// Builds one random case from a seed: a.c, the headers in inc and inc2, and the command's options.
// Every choice draws from the one random_ engine, so adding, removing or reordering a draw changes
// all that follows it for the same seed.
class Generator {
 public:
  explicit Generator(unsigned seed) : random_(seed) {}

  // Uniform over 0 to n - 1, both ends included, so n must be at least 1; Body skips an include
  // line rather than ask for Below(0).
  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  std::string Macro() { return "M" + std::to_string(Below(5)); }

  // Twelve kinds of condition, 0 to 11, with 11 falling to the default. The five macros M0 to M4
  // are few on purpose of collision: a condition often tests one that a header or the command has
  // defined.
  std::string Condition() {
    switch (Below(12)) {
      case 0:
        return Macro();
      case 1:
        return Macro() + " == " + std::to_string(Below(3));
      case 2:
        return "defined(" + Macro() + ")";
      case 3:
        return "!defined " + Macro();
      case 4:
        return Macro() + " + " + Macro() + " > 2";
      case 5:
        return "(" + Macro() + " || " + Macro() + ") && !" + Macro();
      case 6:
        return "__GNUC__ >= 4";
      case 7:
        return "defined(_WIN32) || defined(__MVS__)";
      case 8:
        // This asks whether a header exists without including it, so it may name any of the six,
        // even a lower-numbered one, and still make no cycle.
        return "__has_include(\"h" + std::to_string(Below(kHeaders)) + ".h\")";
      case 9:
        return Macro() + " ? " + Macro() + " : " + Macro();
      case 10:
        // FN is defined on the first line of a.c, ahead of every include, so headers can call it
        // too.
        return "FN(" + Macro() + ")";
      default:
        return "defined(__linux__) && " + Macro() + " < 2";
    }
  }

  // Lines for a file that may include headers above `from`.
  std::string Body(int from, int depth) {
    std::string text;
    const int lines = 1 + Below(5);
    for (int i = 0; i < lines; ++i) {
      // Values 4 to 6 open a conditional, and they are drawn only while depth is below 3. At depth
      // 3 the range shrinks to 0 to 3, plain lines alone, which ends the recursion.
      const int what = Below(depth < 3 ? 7 : 4);
      if (what == 0) {
        // The last header gets from == kHeaders and has nothing above it to include; the line is
        // dropped and the body may come out shorter, or empty.
        if (from >= kHeaders) continue;
        // With from 4 this gives 4 + Below(2), that is h4.h or h5.h.
        const int h = from + Below(kHeaders - from);
        text += Below(2) ? "#include \"h" + std::to_string(h) + ".h\"\n"
                         : "#include <h" + std::to_string(h) + ".h>\n";
      } else if (what == 1) {
        text += "#define " + Macro() + " " + std::to_string(Below(3)) + "\n";
      } else if (what == 2) {
        text += "#undef " + Macro() + "\n";
      } else if (what == 3) {
        text += "int x" + std::to_string(Below(1000)) + ";\n";
      } else {
        text += Below(3) == 0 ? "#ifdef " + Macro() + "\n" : "#if " + Condition() + "\n";
        text += Body(from, depth + 1);
        // Zero to two #elif branches, each with a body one level deeper.
        for (int e = Below(3); e > 0; --e)
          text += "#elif " + Condition() + "\n" + Body(from, depth + 1);
        if (Below(2)) text += "#else\n" + Body(from, depth + 1);
        text += "#endif\n";
      }
    }
    return text;
  }

  // Writes the case's files; the command's options.
  std::string Write(const std::string& dir) {
    test::MakeDirectory(dir + "inc");
    test::MakeDirectory(dir + "inc2");
    test::WriteFile(dir + "a.c", "#define FN(x) (x)\n" + Body(0, 0));
    for (int h = 0; h < kHeaders; ++h) {
      const std::string name = "h" + std::to_string(h) + ".h";
      const std::string guard = "H" + std::to_string(h) + "_H";
      // Starts at depth 1, so a header's own conditionals nest at most two deep, where those of
      // a.c nest three deep.
      std::string text = Body(h + 1, 1);
      switch (Below(3)) {
        case 0:
          text = "#ifndef " + guard + "\n#define " + guard + "\n" + text + "#endif\n";
          break;
        case 1:
          text = "#pragma once\n" + text;
          break;
        default:
          break;
      }
      // Some headers are in both directories: the first one wins.
      test::WriteFile(dir + (Below(3) == 0 ? "inc2/" : "inc/") + name, text);
      // When the header above went to inc, this second copy is the one shadowed in the -I order,
      // though a quoted include from a file in inc2 still finds it first. When it went to inc2,
      // this replaces it, guard and all.
      if (Below(4) == 0) test::WriteFile(dir + "inc2/" + name, Body(h + 1, 1));
    }
    std::string flags = "-Iinc -Iinc2";
    // The -U comes after the -D options, and gcc applies them in order, so it undoes a definition
    // of the same macro.
    for (int i = Below(3); i > 0; --i) flags += " -D" + Macro() + "=" + std::to_string(Below(3));
    if (Below(3) == 0) flags += " -U" + Macro();
    return flags;
  }

 private:
  std::mt19937 random_;
};

// What gcc -M says the compile reads; false when gcc refuses the source.
bool CompilerReads(const std::string& dir, const std::string& flags, std::set<std::string>* deps) {
  // gcc runs inside the case's directory, so that the files of the case are listed by relative
  // paths.
  const std::string command = "cd '" + dir + "' && gcc -M " + flags + " a.c > deps.d 2>/dev/null";
  if (std::system(command.c_str()) != 0) return false;
  const std::string text = test::ReadFile(dir + "deps.d");
  DependencyFileParser parser;
  parser.Feed(text.data(), text.size());
  if (!parser.Finish()) return false;
  for (const std::string& d : parser.prerequisites()) {
    // Absolute paths are system files that gcc reads by itself and are not compared. The rest are
    // normalized to match the paths of the graph's nodes.
    if (!os::IsAbsolutePath(d)) deps->insert(NormalizePath(d));
  }
  return true;
}

TEST(ScanDifferential, TheScanReachesEveryFileGccReads) {
  if (os::kSlashOptions || std::system("gcc --version > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs gcc";
  RunnerQuery query;
  RealDisk disk;
  Snapshot asking(disk, nullptr, nullptr, nullptr);
  asking.SetMacroQuery(&query);
  // Asked once and shared by all seeds; conditions on __GNUC__ and __linux__ depend on it.
  const std::shared_ptr<const PredefinedMacros> predefined = asking.Predefined("gcc", {}, "c", "");
  ASSERT_NE(predefined, nullptr);
  int cases = 0, refused = 0, listed = 0;
  // By the command that ran, and by the one composed, which the host may
  // add to.
  int extras[2] = {0, 0}, withExtras[2] = {0, 0};
  // The trace prints the seed of a failing case. The distribution's algorithm is left to the
  // standard library, so a seed may give other sources elsewhere.
  for (unsigned seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(seed);
    test::TempDir dir;
    Generator generator(seed);
    const std::string flags = generator.Write(dir.path());
    std::set<std::string> expected;
    if (!CompilerReads(dir.path(), flags, &expected)) {
      ++refused;
      continue;
    }
    ++cases;
    test::InDirectory inDir(dir.path());
    // A new snapshot for each seed, since every case reuses the names a.c and h0.h to h5.h with
    // other contents.
    Snapshot snapshot(disk, nullptr, nullptr, nullptr);
    SearchOptions options = ReadSearchOptions("gcc " + flags, false);
    IncludeSearch search;
    search.bracket = options.bracket;
    // Options become directives in command order, as if written above the source: -DM1=2 turns
    // into "#define M1 2".
    for (const CommandMacro& m : options.macros) {
      Directive d;
      ParseDirective(m.undefine ? "#undef " + m.name : "#define " + m.name + " " + m.value, &d);
      search.macros.push_back(d);
    }
    search.predefined = predefined;
    listed += static_cast<int>(expected.size());
    for (int composed = 0; composed < 2; ++composed) {
      SCOPED_TRACE(composed ? "composed" : "ran");
      search.commandMayDefine = composed != 0;
      IncludeGraph& graph = snapshot.GraphFor(search);
      ScanResult scan;
      ScanSource(
          graph, "a.c", [](const DependencyMessage&) {}, &scan);
      std::set<std::string> reached;
      for (uint32_t node : scan.files) {
        // A node that was not opened is a name the graph knows, not a file that was read.
        if (graph.node(node).opened) reached.insert(graph.node(node).path);
      }
      for (const std::string& file : expected)
        EXPECT_EQ(reached.count(file), 1u) << file << " missed";
      if (HasFailure()) return;
      // Every expected file was found in reached just above, so the difference of the sizes is the
      // number of extra files and cannot be negative.
      int extra = static_cast<int>(reached.size()) - static_cast<int>(expected.size());
      extras[composed] += extra;
      if (extra > 0) ++withExtras[composed];
    }
  }
  std::cout << cases << " generated cases (" << refused << " that gcc refused): gcc reads "
            << listed << " files, none missed; " << extras[0] << " extra in " << withExtras[0]
            << " cases by the command that ran, " << extras[1] << " in " << withExtras[1]
            << " by the command composed, which the host may add to\n";
  // Keeps the test from passing with little compared, should gcc refuse most of the sources.
  EXPECT_GE(cases, 200);
}

}  // namespace
}  // namespace orlix
