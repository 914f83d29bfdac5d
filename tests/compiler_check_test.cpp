// The decision held against the compiler: on a project with headers in
// several directories, every header is touched in turn, and no source whose
// compile gcc says reads that header may be found current.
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
const char kFlags[] = "-Iinclude -Igen -iquote lib -DCONFIG_H='\"config.h\"'";
const char* const kSources[] = {"src/main.c", "src/extra/feature.c"};

// What gcc -MM says each source's compile reads, paths normalized.
std::set<std::string> CompilerDependencies(const std::string& source) {
  test::TempDir out;
  std::string command =
      std::string("gcc -MM ") + kFlags + " " + source + " > '" + out.path() + "deps' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  std::string text = test::ReadFile(out.path() + "deps");
  DependencyFileParser parser;
  parser.Feed(text.data(), text.size());
  if (!parser.Finish()) return {};
  std::set<std::string> deps;
  for (const std::string& d : parser.prerequisites()) deps.insert(NormalizePath(d));
  return deps;
}

TEST(CompilerCheck, NoDependencyThatGccListsIsMissed) {
  if (os::kSlashOptions || std::system("gcc --version > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs gcc";
  test::TempDir dir;
  fs::copy(ORLIXMAKE_FIXTURES_DIR "/layered", dir.path(), fs::copy_options::recursive);
  test::InDirectory inDir(dir.path());

  Document doc;
  ProjectNode* root = doc.Add(nullptr, "OrlixProject");
  ProjectNode* files = doc.Add(root, "Files");
  ProjectNode* configuration = doc.Add(doc.Add(root, "Configurations"), "Configuration");
  doc.SetAttribute(configuration, "Name", "Debug");
  doc.SetAttribute(configuration, "CParam", (std::string("-c $(Source) ") + kFlags).c_str());
  std::map<std::string, const ProjectNode*> nodes;
  test::MakeDirectory("Debug");
  int index = 0;
  for (const char* source : kSources) {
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
  test::SettingsTexts texts;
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
  for (const char* source : kSources) {
    expected[source] = CompilerDependencies(source);
    ASSERT_FALSE(expected[source].empty()) << "gcc -MM failed for " << source;
  }

  int listed = 0, extra = 0;
  for (const std::string& header : headers) {
    test::SetModificationTime(header, T + 10, 0);
    for (const char* source : kSources) {
      SCOPED_TRACE(header + " in " + source);
      bool reads = expected[source].count(header) != 0;
      bool outOfDate = host.record().isOutOfDate("Debug", nodes[source]) != 0;
      if (reads) {
        ++listed;
        EXPECT_TRUE(outOfDate) << "a stale build";
      } else if (outOfDate) {
        ++extra;
      }
    }
    test::SetModificationTime(header, T - 100, 0);
  }
  std::cout << "gcc lists " << listed << " dependencies; none missed; " << extra
            << " extra recompiles\n";
  EXPECT_EQ(extra, 0);  // never.h, behind #if 0, is not followed
}

}  // namespace
}  // namespace orlix
