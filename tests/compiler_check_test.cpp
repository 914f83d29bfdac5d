// The decision held against the compiler: on projects with headers in
// several directories and under conditionals, every header is touched in
// turn, and no source whose compile gcc says reads that header may be found
// current. Once the library has compiled a source, a source that gcc says
// does not read it should not be compiled either; before, the host may
// define what the conditionals ask, and what they may read counts. The
// scan alone decides, as for a host without dependency files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "depend/dependency_file.h"
#include "depend/paths.h"
#include "host/document.h"
#include "platform/os.h"
#include "tests/support/recording_host.h"
#include "tests/support/test_support.h"

namespace orlix {
namespace {

namespace fs = std::filesystem;

const int64_t T = 1700000000;

// What gcc -MM says each source's compile reads, paths normalized.
std::set<std::string> CompilerDependencies(const std::string& flags, const std::string& source) {
  test::TempDir out;
  std::string command =
      "gcc -MM " + flags + " " + source + " > '" + out.path() + "deps' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  std::string text = test::ReadFile(out.path() + "deps");
  DependencyFileParser parser;
  parser.Feed(text.data(), text.size());
  if (!parser.Finish()) return {};
  std::set<std::string> deps;
  for (const std::string& d : parser.prerequisites()) deps.insert(NormalizePath(d));
  return deps;
}

std::vector<std::string> notes;
void ORLIXMAKE_CALL CollectNote(int32_t kind, const char* file, const char*, int32_t) {
  if (kind == ORLIXMAKE_MESSAGE_MISSING) notes.push_back(file);
}

struct Fixture {
  const char* name;
  const char* flags;
  std::vector<const char*> sources;
};

// What touching every header in turn found: the pairs gcc lists, and the
// recompiles beyond them, before the library compiled the sources and
// after.
struct Counts {
  int listed = 0;
  int extraUncompiled = 0;
  int extra = 0;
};

void Check(const Fixture& fixture, Counts* counts) {
  test::TempDir dir;
  fs::copy(test::SourceTreePath(ORLIXMAKE_FIXTURES_DIR "/") + fixture.name, dir.path(),
           fs::copy_options::recursive);
  test::InDirectory inDir(dir.path());

  Document doc;
  ProjectNode* root = doc.Add(nullptr, "OrlixProject");
  ProjectNode* files = doc.Add(root, "Files");
  ProjectNode* configuration = doc.Add(doc.Add(root, "Configurations"), "Configuration");
  doc.SetAttribute(configuration, "Name", "Debug");
  doc.SetAttribute(configuration, "CParam", (std::string("-c $(Source) ") + fixture.flags).c_str());
  std::map<std::string, const ProjectNode*> nodes;
  test::MakeDirectory("Debug");
  int index = 0;
  for (const char* source : fixture.sources) {
    ProjectNode* file = doc.Add(files, "File");
    std::string object = "o" + std::to_string(index++) + ".o";
    doc.SetAttribute(file, "FileType", "1");
    doc.SetAttribute(file, "RelativePath", source);
    doc.SetAttribute(file, "Output", object.c_str());
    test::WriteFile("Debug/" + object, "");
    test::SetModificationTime("Debug/" + object, T, 0);
    nodes[source] = file;
  }
  test::LoadedLibrary library;
  test::RecordingHost host(library.entry());
  host.extension()->setMessageHook(CollectNote);
  test::SettingsTexts texts;
  texts.compilerPath = "gcc";
  texts.projectDir = dir.path();
  ASSERT_EQ(host.Setup(texts, root), 1);

  std::map<std::string, std::set<std::string>> expected;
  std::vector<std::string> headers;
  for (const auto& entry : fs::recursive_directory_iterator(".")) {
    std::string path = NormalizePath(entry.path().string());
    if (path.compare(0, 5, "Debug") == 0) continue;
    // The tree, directories too, as it was before the objects were made.
    test::SetModificationTime(path, T - 100, 0);
    if (!entry.is_regular_file()) continue;
    if (path.size() > 2 && path.compare(path.size() - 2, 2, ".h") == 0) headers.push_back(path);
  }
  test::SetModificationTime(".", T - 100, 0);
  for (const char* source : fixture.sources) {
    expected[source] = CompilerDependencies(fixture.flags, source);
    ASSERT_FALSE(expected[source].empty()) << "gcc -MM failed for " << source;
  }

  auto touchEach = [&](bool compiled) {
    for (const std::string& header : headers) {
      test::SetModificationTime(header, T + 10, 0);
      for (const char* source : fixture.sources) {
        SCOPED_TRACE(header + " in " + source + (compiled ? ", compiled" : ""));
        bool reads = expected[source].count(header) != 0;
        bool outOfDate = host.record().isOutOfDate("Debug", nodes[source]) != 0;
        if (reads) {
          ++counts->listed;
          EXPECT_TRUE(outOfDate) << "a stale build";
        } else if (outOfDate && !compiled) {
          ++counts->extraUncompiled;
        } else if (outOfDate) {
          ++counts->extra;
          ADD_FAILURE() << "an extra recompile";
        }
      }
      test::SetModificationTime(header, T - 100, 0);
    }
  };
  notes.clear();
  touchEach(false);

  // The host's commands compile each source, writing no object: what the
  // library keeps of each compile is what the command that ran defined.
  host.answer = [&](const test::Prepared& call) -> std::string {
    for (const auto& file : nodes) {
      if (file.second != call.node) continue;
      std::string command = call.command;
      command.replace(command.find("$(Source)"), 9, file.first);
      return command + " -o /dev/null";
    }
    return std::string();  // the link
  };
  ASSERT_EQ(host.record().buildAll("Debug", 1), 1);
  for (const test::Report& report : host.reports) {
    if (report.node != root) {
      EXPECT_EQ(report.exitCode, 0u) << report.output;
    }
  }
  touchEach(true);
  // Nothing the compiler reads is missing, and what is under a branch it
  // does not take, or one only a definition of the host's takes, is not
  // looked for.
  EXPECT_EQ(notes, std::vector<std::string>{});
}

TEST(CompilerCheck, NoDependencyThatGccListsIsMissedAndNoneIsMadeUp) {
  if (os::kSlashOptions || std::system("gcc --version > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs gcc";
  const Fixture fixtures[] = {
      {"layered",
       "-Iinclude -Igen -iquote lib -DCONFIG_H=\\\"config.h\\\"",
       {"src/main.c", "src/extra/feature.c"}},
      // libuv's platform halves, lua's #if 0, libyaml's HAVE_CONFIG_H.
      {"conditional",
       "-Iinclude -Isrc/unix -Isrc/lua",
       {"src/unix/core.c", "src/win/core.c", "src/lua/lopcodes.c"}},
  };
  for (const Fixture& fixture : fixtures) {
    SCOPED_TRACE(fixture.name);
    Counts counts;
    Check(fixture, &counts);
    std::cout << fixture.name << ": gcc lists " << counts.listed
              << " dependencies; none missed; before the library compiled, "
              << counts.extraUncompiled << " extra recompiles; after, " << counts.extra << "\n";
  }
}

}  // namespace
}  // namespace orlix
