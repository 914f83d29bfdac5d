// The decision held against the compiler: on projects with headers in
// several directories and under conditionals, every header is touched in
// turn, and no source whose compile gcc says reads that header may be found
// current; a source that gcc says does not read it should not be compiled
// either. The scan alone decides, as for a host without dependency files.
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

// Touches every header of the fixture in turn: the pairs gcc lists, and
// the recompiles beyond them.
void Check(const Fixture& fixture, int* listed, int* extra) {
  test::TempDir dir;
  fs::copy(std::string(ORLIXMAKE_FIXTURES_DIR "/") + fixture.name, dir.path(),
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

  notes.clear();
  for (const std::string& header : headers) {
    test::SetModificationTime(header, T + 10, 0);
    for (const char* source : fixture.sources) {
      SCOPED_TRACE(header + " in " + source);
      bool reads = expected[source].count(header) != 0;
      bool outOfDate = host.record().isOutOfDate("Debug", nodes[source]) != 0;
      if (reads) {
        ++*listed;
        EXPECT_TRUE(outOfDate) << "a stale build";
      } else if (outOfDate) {
        ++*extra;
        ADD_FAILURE() << "an extra recompile";
      }
    }
    test::SetModificationTime(header, T - 100, 0);
  }
  // Nothing the compiler reads is missing, and what is under a branch it
  // does not take is not looked for.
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
    int listed = 0, extra = 0;
    Check(fixture, &listed, &extra);
    std::cout << fixture.name << ": gcc lists " << listed << " dependencies; none missed; " << extra
              << " extra recompiles\n";
  }
}

}  // namespace
}  // namespace orlix
