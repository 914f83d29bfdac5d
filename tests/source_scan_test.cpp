// The scan of one source on a disk in memory: which files the compile may
// read, with its conditionals evaluated, and what it says about the rest.
#include "depend/source_scan.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "depend/snapshot.h"
#include "tests/support/test_support.h"
#include "tests/support/virtual_disk.h"

namespace orlix {
namespace {

// path with "/" between its components, whatever the system's separator.
std::string ForwardSlashes(std::string path) {
  // The path comes in by value, so the change is made on a copy and the caller's string keeps its
  // separators.
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

// What a scan leaves behind, copied out as plain strings so that a test can read it after ScanOf's
// disk, snapshot and graph are gone. The files are a set: neither the order in which they were
// read nor a second read of one of them counts. The notes keep both their order and their repeats.
struct Scanned {
  std::set<std::string> files;
  std::vector<std::string> notes;  // the files of the messages
};

// Scans a.c among files, with the command's -D and -U (as "NAME=VALUE" or
// "-NAME") and, unless predefined is null, the compiler's macros; the
// command that runs may define more when commandMayDefine.
Scanned ScanOf(const std::map<std::string, std::string>& files,
               const std::vector<std::string>& command = {},
               const std::vector<std::string>* predefined = nullptr, size_t budget = kScanBudget,
               bool commandMayDefine = false) {
  // The disk is declared before the snapshot that is built over it and so is destroyed after it;
  // every file is written before the snapshot is made.
  test::VirtualDisk disk;
  for (const auto& f : files) disk.Write(test::NativePath(f.first), f.second);
  Snapshot snapshot(disk, nullptr, nullptr, nullptr);
  IncludeSearch search;
  // An include in angle brackets is looked up here: with CONF defined as <conf.h>, the file
  // reached is inc/conf.h.
  search.bracket = {"inc"};
  search.commandMayDefine = commandMayDefine;
  for (const std::string& option : command) {
    Directive d;
    // A leading '-' marks a removal: "-__linux__" becomes "#undef __linux__". Any other option
    // becomes a definition.
    const bool undefine = option[0] == '-';
    // "X=2" is cut at 1 and becomes "#define X 2". A definition must carry its '=': without one,
    // both substr calls would take the whole option, and the name would be defined as itself.
    const size_t equals = option.find('=');
    ParseDirective(undefine
                       ? "#undef " + option.substr(1)
                       : "#define " + option.substr(0, equals) + " " + option.substr(equals + 1),
                   &d);
    search.macros.push_back(d);
  }
  // Null leaves search.predefined unset, which is not the same as a list that lacks a name. For
  // "#ifdef _WIN32", a list without _WIN32 settles the matter and only unix.h is reached; with no
  // list the answer is not known, and win.h and unix.h both are.
  if (predefined != nullptr) {
    auto macros = std::make_shared<PredefinedMacros>();
    // Each name gets the value 1, so it holds in an #if as well as in an #ifdef.
    for (const std::string& p : *predefined) macros->defines.emplace_back(p, "1");
    search.predefined = macros;
  }
  IncludeGraph& graph = snapshot.GraphFor(search);
  ScanResult result;
  Scanned scanned;
  // A note is the message's two names run together with nothing between them: a gone.h that a.c
  // includes gives "gone.ha.c".
  ScanSource(
      graph, "a.c", [&](const DependencyMessage& m) { scanned.notes.push_back(m.file + m.other); },
      &result, budget);
  // The result holds node numbers, which mean something only to the graph that was scanned, so
  // they are turned into paths while that graph is still here.
  for (uint32_t node : result.files) scanned.files.insert(ForwardSlashes(graph.node(node).path));
  return scanned;
}

// Names such as _WIN32 and __MVS__ are left out on purpose of the cases: a search given this list
// takes them as not defined, rather than as not known. Tests pass its address, since null stands
// for no list at all.
const std::vector<std::string> kLinux = {"__linux__", "__GNUC__", "__x86_64__"};

// A condition comes out true, false or not known, and one that is not known takes both of its
// sides. Without the compiler's list, a reserved name such as __MAYBE is not known, while a plain
// name such as HAVE_CONFIG_H counts as not defined. Doubt also spreads: after "#define F 0", an
// "#if __MAYBE" that defines F as 1 leaves F not known, so "#if F" is followed.
TEST(SourceScan, FollowsOnlyTheBranchesTheCompilerMayTake) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    std::vector<std::string> command;
    const std::vector<std::string>* predefined;
    // The comparison is for the exact set, so a case fails for a header read without need as much
    // as for one that was missed.
    std::set<std::string> reached;  // besides a.c
  } cases[] = {
      {"#if 0 hides an include",
       {{"a.c", "#if 0\n#include \"no.h\"\n#endif\n#include \"b.h\"\n"}, {"b.h", ""}, {"no.h", ""}},
       {},
       nullptr,
       {"b.h"}},
      {"the compiler's own macros decide #ifdef _WIN32",
       {{"a.c", "#ifdef _WIN32\n#include \"win.h\"\n#else\n#include \"unix.h\"\n#endif\n"},
        {"win.h", ""},
        {"unix.h", ""}},
       {},
       &kLinux,
       {"unix.h"}},
      {"without them, a reserved name is not known",
       {{"a.c", "#ifdef _WIN32\n#include \"win.h\"\n#else\n#include \"unix.h\"\n#endif\n"},
        {"win.h", ""},
        {"unix.h", ""}},
       {},
       nullptr,
       {"win.h", "unix.h"}},
      {"#if defined(__MVS__)",
       {{"a.c", "#if defined(__MVS__) || defined(__OS400__)\n#include \"zos.h\"\n#endif\n"},
        {"zos.h", ""}},
       {},
       &kLinux,
       {}},
      {"a project's own macro is not the compiler's",
       {{"a.c", "#ifdef HAVE_CONFIG_H\n#include \"config.h\"\n#endif\n"}, {"config.h", ""}},
       {},
       nullptr,
       {}},
      {"-D on the command line",
       {{"a.c", "#ifdef HAVE_CONFIG_H\n#include \"config.h\"\n#endif\n"}, {"config.h", ""}},
       {"HAVE_CONFIG_H=1"},
       nullptr,
       {"config.h"}},
      {"-U of the compiler's own",
       {{"a.c", "#ifdef __linux__\n#include \"l.h\"\n#endif\n"}, {"l.h", ""}},
       {"-__linux__"},
       &kLinux,
       {}},
      {"an #elif chain",
       {{"a.c",
         "#if X == 1\n#include \"one.h\"\n#elif X == 2\n#include \"two.h\"\n"
         "#elif X == 3\n#include \"three.h\"\n#else\n#include \"other.h\"\n#endif\n"},
        {"one.h", ""},
        {"two.h", ""},
        {"three.h", ""},
        {"other.h", ""}},
       {"X=2"},
       nullptr,
       {"two.h"}},
      {"#elifdef and #elifndef",
       {{"a.c",
         "#ifdef A\n#include \"a.h\"\n#elifdef B\n#include \"b.h\"\n#elifndef C\n"
         "#include \"c.h\"\n#endif\n"},
        {"a.h", ""},
        {"b.h", ""},
        {"c.h", ""}},
       {},
       nullptr,
       {"c.h"}},
      {"a macro a header defines",
       {{"a.c", "#include \"cfg.h\"\n#if FEATURE > 1\n#include \"f.h\"\n#endif\n"},
        {"cfg.h", "#define FEATURE 2\n"},
        {"f.h", ""}},
       {},
       nullptr,
       {"cfg.h", "f.h"}},
      {"#undef",
       {{"a.c", "#define F 1\n#undef F\n#ifdef F\n#include \"f.h\"\n#endif\n"}, {"f.h", ""}},
       {},
       nullptr,
       {}},
      {"a branch that may not be taken leaves what it defines not known",
       {{"a.c", "#define F 0\n#if __MAYBE\n#define F 1\n#endif\n#if F\n#include \"f.h\"\n#endif\n"},
        {"f.h", ""}},
       {},
       nullptr,
       {"f.h"}},
      {"an include there is followed as if taken, and what it defines is not known",
       {{"a.c", "#if __MAYBE\n#include \"m.h\"\n#endif\n#ifndef M\n#include \"n.h\"\n#endif\n"},
        {"m.h", "#define M\n"},
        {"n.h", ""}},
       {},
       nullptr,
       {"m.h", "n.h"}},
      {"a guard that is defined reads nothing of the header again",
       {{"a.c", "#define G_H\n#include \"g.h\"\n"},
        {"g.h", "#ifndef G_H\n#define G_H\n#include \"x.h\"\n#endif\n"},
        {"x.h", ""}},
       {},
       nullptr,
       {"g.h"}},
      {"#pragma once",
       {{"a.c",
         "#include \"once.h\"\n#define V\n#include \"once.h\"\n#ifdef V\n#include "
         "\"v.h\"\n#endif\n"},
        {"once.h", "#pragma once\n#undef V\n"},
        {"v.h", ""}},
       {},
       nullptr,
       {"once.h", "v.h"}},
      {"__has_include of a header that is there",
       {{"a.c",
         "#if __has_include(\"opt.h\")\n#include \"opt.h\"\n#else\n#include \"fb.h\"\n#endif\n"},
        {"opt.h", ""},
        {"fb.h", ""}},
       {},
       nullptr,
       {"opt.h"}},
      {"__has_include of one that is not",
       {{"a.c", "#if __has_include(<opt.h>)\n#include <opt.h>\n#else\n#include \"fb.h\"\n#endif\n"},
        {"fb.h", ""}},
       {},
       nullptr,
       {"fb.h"}},
      {"an include through a macro a header defines",
       {{"a.c", "#include \"cfg.h\"\n#include CONF\n"},
        {"cfg.h", "#define CONF <conf.h>\n"},
        {"inc/conf.h", ""}},
       {},
       nullptr,
       {"cfg.h", "inc/conf.h"}},
      {"through a macro that may stand for either",
       {{"a.c", "#ifdef __X\n#define H \"x.h\"\n#else\n#define H \"y.h\"\n#endif\n#include H\n"},
        {"x.h", ""},
        {"y.h", ""}},
       {},
       nullptr,
       {"x.h", "y.h"}},
      {"a macro defined as itself",
       {{"a.c", "#define SELF SELF\n#if SELF\n#include \"x.h\"\n#endif\n"}, {"x.h", ""}},
       {},
       nullptr,
       {}},
      {"an #endif without #if, an #else without #if",
       {{"a.c", "#endif\n#else\n#include \"b.h\"\n"}, {"b.h", ""}},
       {},
       nullptr,
       {"b.h"}},
      {"an #if never closed ends with its file",
       {{"a.c", "#include \"open.h\"\n#include \"b.h\"\n"}, {"open.h", "#if 0\n"}, {"b.h", ""}},
       {},
       nullptr,
       {"open.h", "b.h"}},
      {"conditions that are errors take both branches",
       {{"a.c",
         "#if 1 / 0\n#include \"x.h\"\n#endif\n#if (1\n#include \"y.h\"\n#endif\n"
         "#if defined\n#include \"z.h\"\n#endif\n#if 1 << 200\n#include \"w.h\"\n#endif\n"},
        {"x.h", ""},
        {"y.h", ""},
        {"z.h", ""},
        {"w.h", ""}},
       {},
       nullptr,
       {"x.h", "y.h", "z.h", "w.h"}},
  };
  // Each round goes through ScanOf, which makes a new disk and snapshot, so no case sees the files
  // or macros of another.
  for (const Case& c : cases) {
    // The cases share one EXPECT_EQ, and this puts the name of the case into its failure message.
    SCOPED_TRACE(c.name);
    std::set<std::string> reached = c.reached;
    // The scan counts the source itself among the files, so it is added here once instead of in
    // each case.
    reached.insert("a.c");
    EXPECT_EQ(ScanOf(c.files, c.command, c.predefined).files, reached);
  }
}

// The compiler's list is parsed once for every search that starts from it:
// what one command defines or removes stays that command's.
TEST(SourceScan, SearchesOfOneCompilerEachStartFromItsOwnCommand) {
  test::VirtualDisk disk;
  disk.Write(test::NativePath("a.c"),
             "#ifdef __linux__\n#include \"l.h\"\n#endif\n"
             "#ifdef EXTRA\n#include \"x.h\"\n#endif\n");
  disk.Write(test::NativePath("l.h"), "");
  disk.Write(test::NativePath("x.h"), "");
  // One snapshot serves all the cases here, unlike in ScanOf, which makes one for each scan.
  // Without that sharing, a macro that leaked from one command into the next could not show.
  Snapshot snapshot(disk, nullptr, nullptr, nullptr);
  // Every search below holds this same object, not a copy of it, as commands run with one compiler
  // would.
  auto compiler = std::make_shared<PredefinedMacros>();
  for (const std::string& name : kLinux) compiler->defines.emplace_back(name, "1");
  auto searchWith = [&](const char* directive) {
    IncludeSearch search;
    search.predefined = compiler;
    Directive d;
    // The null test comes first, so ParseDirective is not called for the case without a command,
    // and that search starts from the compiler's list alone.
    if (directive != nullptr && ParseDirective(directive, &d)) search.macros.push_back(d);
    return search;
  };
  // The order matters: the case with no command comes last, after one that removes __linux__ and
  // one that defines EXTRA. Had either stayed in the shared list, the last case would lose l.h or
  // gain x.h.
  const struct {
    const char* name;
    const char* command;
    std::set<std::string> reached;
  } cases[] = {
      {"removes the compiler's own", "#undef __linux__", {"a.c"}},
      {"defines its own", "#define EXTRA 1", {"a.c", "l.h", "x.h"}},
      {"neither", nullptr, {"a.c", "l.h"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IncludeGraph& graph = snapshot.GraphFor(searchWith(c.command));
    ScanResult result;
    // A null callback drops the messages, as only the files matter here, and the budget is left at
    // its default.
    ScanSource(graph, "a.c", nullptr, &result);
    std::set<std::string> reached;
    for (uint32_t node : result.files) reached.insert(ForwardSlashes(graph.node(node).path));
    EXPECT_EQ(reached, c.reached);
  }
}

// Three includes cannot be resolved, but only one is reported. The compiler's list settles __MVS__
// as not defined, and "#if 0" hides BAD_MACRO, which nothing defines; gone.h stands under no
// condition, so the compile would miss it.
TEST(SourceScan, SaysNothingOfAnIncludeUnderABranchNotTaken) {
  Scanned scanned = ScanOf({{"a.c",
                             "#ifdef __MVS__\n#include \"zos-base.h\"\n#endif\n"
                             "#if 0\n#include BAD_MACRO\n#endif\n#include \"gone.h\"\n"}},
                           {}, &kLinux);
  EXPECT_EQ(scanned.notes, (std::vector<std::string>{"gone.ha.c"}));
}

// A host may add a -D to the command composed: a macro that nothing
// defines may be defined, and a header found nowhere under a branch that
// only such a definition takes is no header the compile misses.
TEST(SourceScan, WhatTheCommandThatRunsMayDefineTakesEveryBranchItDecides) {
  const struct {
    const char* name;
    std::map<std::string, std::string> files;
    // A header can be reached without being on the disk: in the NDEBUG case neither dbg.h nor
    // rel.h is there, yet both belong to the set. In the case after it, USE_A may be defined, so
    // a.h is reached, but "#elif 1" holds whenever USE_A does not, so the #else with c.h is left
    // out.
    std::set<std::string> reached;
    // Only what the composed command itself takes is reported. It does not define NDEBUG, so the
    // missing dbg.h gives a note, while rel.h, which only an added definition would read, gives
    // none.
    std::vector<std::string> notes;
  } cases[] = {
      {"#ifdef of a macro nothing defines",
       {{"a.c", "#ifdef USE_H\n#include \"h.h\"\n#endif\n"}, {"h.h", ""}},
       {"h.h"},
       {}},
      {"#if of its value",
       {{"a.c", "#if LEVEL > 1\n#include \"h.h\"\n#endif\n"}, {"h.h", ""}},
       {"h.h"},
       {}},
      {"both halves; only the half the composed command takes says what is missing",
       {{"a.c", "#ifndef NDEBUG\n#include \"dbg.h\"\n#else\n#include \"rel.h\"\n#endif\n"}},
       {"dbg.h", "rel.h"},
       {"dbg.ha.c"}},
      {"a branch after one the composed command takes",
       {{"a.c", "#if USE_A\n#include \"a.h\"\n#elif 1\n#include \"b.h\"\n"
                "#else\n#include \"c.h\"\n#endif\n"}},
       {"a.h", "b.h"},
       {"b.ha.c"}},
      {"inside a header read only in case",
       {{"a.c", "#ifdef USE_H\n#include \"h.h\"\n#endif\n"},
        {"h.h", "#include \"gone.h\"\n"}},
       {"h.h", "gone.h"},
       {}},
      {"a macro a file defines is known",
       {{"a.c", "#define USE_H\n#ifndef USE_H\n#include \"h.h\"\n#endif\n"}, {"h.h", ""}},
       {},
       {}},
      {"a header's include guard is no command's: what the header defines is known",
       {{"a.c", "#include \"g.h\"\n#if G_LEVEL > 1\n#include \"x.h\"\n#endif\n"},
        {"g.h", "#ifndef G_H\n#define G_H\n#define G_LEVEL 1\n#endif\n"},
        {"x.h", ""}},
       {"g.h"},
       {}},
      {"before the file that defines it is read, it may be the command's",
       {{"a.c", "#ifdef LATE\n#include \"x.h\"\n#endif\n#include \"late.h\"\n"
                "#ifndef LATE\n#include \"y.h\"\n#endif\n"},
        {"late.h", "#define LATE\n"},
        {"x.h", ""},
        {"y.h", ""}},
       {"x.h", "late.h"},
       {}},
      {"so are the compiler's own and the composed command's",
       {{"a.c", "#ifndef __linux__\n#include \"w.h\"\n#endif\n"
                "#if DBG == 0\n#include \"d.h\"\n#endif\n"},
        {"w.h", ""},
        {"d.h", ""}},
       {},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::set<std::string> reached = c.reached;
    reached.insert("a.c");
    // Every case runs with DBG=1 and the Linux macros, though only the last one tests them. There
    // the command may define more, but both names are already known, so "#ifndef __linux__" and
    // "#if DBG == 0" stay false and nothing but a.c is reached.
    const Scanned scanned = ScanOf(c.files, {"DBG=1"}, &kLinux, kScanBudget, true);
    EXPECT_EQ(scanned.files, reached);
    EXPECT_EQ(scanned.notes, c.notes);
  }
  // The composed command alone takes fewer branches.
  EXPECT_EQ(ScanOf({{"a.c", "#ifdef USE_H\n#include \"h.h\"\n#endif\n"}, {"h.h", ""}}, {},
                   &kLinux)
                .files,
            std::set<std::string>{"a.c"});
}

// Two shapes that could exhaust a scan: conditionals nested very deep, and headers whose paths
// double at each level. In both, the scan has to end and still name every file.
TEST(SourceScan, HostileStructuresEndAndMissNothing) {
  std::string deep;
  // The only include sits inside 10000 open conditionals that are all true, so deep.h is found
  // only if the nesting is followed to the bottom.
  for (int i = 0; i < 10000; ++i) deep += "#if 1\n";
  deep += "#include \"deep.h\"\n";
  for (int i = 0; i < 10000; ++i) deep += "#endif\n";
  EXPECT_EQ(ScanOf({{"a.c", deep}, {"deep.h", ""}}).files,
            (std::set<std::string>{"a.c", "deep.h"}));

  // Headers without guards, each included twice under conditions not
  // known: 2^30 ways through them, cut off by the budget.
  std::map<std::string, std::string> web = {{"a.c", "#include \"h0.h\"\n"}};
  std::set<std::string> all = {"a.c"};
  // h0.h includes h1.h twice, h1.h includes h2.h twice, and so on up to h29.h. Following each
  // include afresh would read h30.h 2^30 times, about a billion, though there are only 32 files.
  for (int i = 0; i < 30; ++i) {
    const std::string next = "h" + std::to_string(i + 1) + ".h";
    // __A and __B are reserved names and the scan gets no compiler's list, so neither condition is
    // known and both includes are followed. No guard stops a header from being read again.
    web["h" + std::to_string(i) + ".h"] =
        "#if __A\n#include \"" + next + "\"\n#endif\n#if __B\n#include \"" + next + "\"\n#endif\n";
    all.insert("h" + std::to_string(i) + ".h");
  }
  // The last header is empty and ends the chain. The loop adds h0.h to h29.h to the expected set,
  // so this one is added by hand.
  web["h30.h"] = "";
  all.insert("h30.h");
  // The small budget runs out long before the ways through do. The full set is still expected:
  // running out may cut repeated reading short, but may not drop a file.
  EXPECT_EQ(ScanOf(web, {}, nullptr, 10000).files, all);
}

}  // namespace
}  // namespace orlix
