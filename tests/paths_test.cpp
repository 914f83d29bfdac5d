/*
 * Checks as plain text that NormalizePath brings different spellings of a path to one form, and
 * that DependencyFileOf turns an object's path into that of its .d file.
 */
#include "depend/paths.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/os.h"

namespace orlix {
namespace {

// path with every '/' as this system writes a separator.
std::string Native(std::string path) {
  for (char& c : path) {
    if (c == '/') c = os::kDirSeparator;
  }
  return path;
}

// A ".." removes the part before it and stays when none is left: "a/../../b" loses a, then keeps
// one climb, giving "../b". After a root there is nothing to climb to, so it is dropped.
TEST(Paths, NormalizeKeepsOneNameForOneFile) {
  const struct {
    const char* name;
    const char* path;
    const char* normal;  // '/' as the system's separator
  } rows[] = {
      {"normal already", "src/a.c", "src/a.c"},
      {"empty", "", ""},
      {"dot parts", "./src/./a.c", "src/a.c"},
      {"doubled and trailing separators", "src//a/", "src/a"},
      {"the other separator", "src\\a.c", "src/a.c"},
      {"climb inside", "src/x/../a.c", "src/a.c"},
      {"climb out of a relative path", "../lib/../../a.c", "../../a.c"},
      {"climb out after its parts", "a/../../b", "../b"},
      {"every part climbed away", "a/b/../..", ""},
      {"only climbs", "../../", "../.."},
      {"root stays", "/../a", "/a"},
      {"root alone", "/..", "/"},
      {"absolute", "/tmp/./w/p00/../lib/x.o", "/tmp/w/lib/x.o"},
  };
  for (const auto& row : rows) EXPECT_EQ(NormalizePath(row.path), Native(row.normal)) << row.name;
}

// A dot counts only in the last part: in "Debug.x/a" it belongs to the directory, so ".d" is
// appended.
TEST(Paths, DependencyFileReplacesTheObjectsSuffix) {
  EXPECT_EQ(DependencyFileOf("Debug/a.o"), "Debug/a.d");
  EXPECT_EQ(DependencyFileOf("Debug.x/a"), "Debug.x/a.d");
  EXPECT_EQ(DependencyFileOf("a"), "a.d");
}

}  // namespace
}  // namespace orlix
