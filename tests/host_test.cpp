// The command-line host's own pieces: placeholders, the project file, the
// compile database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/compile_database.h"
#include "host/placeholders.h"
#include "host/project_file.h"
#include "tests/support/test_support.h"

namespace orlix {
namespace {

TEST(Placeholders, FillsKnownNamesQuotedForTheShell) {
  Placeholders values;
  values.source = "src/main.c";
  values.object = "Debug/main.o";
  values.config = "Debug";
  values.projectDir = "/home/me/my project/";
  values.objects = {"Debug/a.o", "Debug/b c.o"};
  struct Case {
    const char* command;
    const char* expanded;
  } cases[] = {
      {"-c $(Source) -o $(Object)", "-c src/main.c -o Debug/main.o"},
      {"$(Objects) -o $(Config)/app", "Debug/a.o 'Debug/b c.o' -o Debug/app"},
      {"-I$(ProjectDir)include", "-I'/home/me/my project/'include"},
      {"$(Unknown) $(Source", "$(Unknown) $(Source"},
      {"$$(Source)", "$src/main.c"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(ExpandPlaceholders(c.command, values), c.expanded);
  }
}

TEST(Placeholders, ANameNeverRunsAsACommand) {
  struct Case {
    const char* text;
    const char* quoted;
  } cases[] = {
      {"plain/path-1.c", "plain/path-1.c"},
      {"with space.c", "'with space.c'"},
      {"a;rm -rf x", "'a;rm -rf x'"},
      {"$(echo x)`y`", "'$(echo x)`y`'"},
      {"it's", "'it'\\''s'"},
      {"", "''"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShellQuote(c.text), c.quoted);
}

TEST(CompileDatabase, EscapesJsonStrings) {
  std::string json = CompileDatabaseJson({{"/d", "cc -DX=\"a\\b\"\t", "f.c"}});
  EXPECT_EQ(json,
            "[\n  {\"directory\": \"/d\", \"command\": \"cc -DX=\\\"a\\\\b\\\"\\t\", \"file\": "
            "\"f.c\"}\n]\n");
  EXPECT_EQ(CompileDatabaseJson({}), "[\n]\n");
}

class ProjectFileTest : public ::testing::Test {
 protected:
  bool Load(const std::string& xml, std::string* error = nullptr) {
    test::WriteFile(dir_ / "p.oxp", xml);
    project_.reset(new ProjectFile);
    std::string ignored;
    return LoadProjectFile(dir_ / "p.oxp", project_.get(), error ? error : &ignored);
  }
  test::TempDir dir_;
  std::unique_ptr<ProjectFile> project_;
};

TEST_F(ProjectFileTest, ListsTheFilesABuildHandsOn) {
  ASSERT_TRUE(Load(R"(<?xml version="1.0"?>
<!-- a comment --><?pi data?>
<orlixproject>
  <Toolchain Compiler="clang"/>
  <Files>
    <File FileType="1" RelativePath="src\a.c" Output="obj\a.o"/>
    <Folder><Folder><file FileType=" 3x" RelativePath="b &amp; c.cpp" Output="b.o"/></Folder></Folder>
    <File FileType="2" RelativePath="s.s" Output="s.o"><File FileType="1" RelativePath="nested.c"/></File>
    <File/>
  </Files>
  <Configurations>
    <Configuration Name="Debug"/><Configuration/><Configuration Name="Release"/>
  </Configurations>
  <Elsewhere><File FileType="1" RelativePath="outside.c"/></Elsewhere>
</orlixproject>)"));
  std::vector<std::string> sources;
  std::vector<int> types;
  for (const SourceFile& f : project_->files) {
    sources.push_back(f.source);
    types.push_back(f.type);
  }
  EXPECT_EQ(sources, (std::vector<std::string>{"src/a.c", "b & c.cpp", "s.s", ""}));
  EXPECT_EQ(types, (std::vector<int>{1, 3, 2, 0}));
  EXPECT_EQ(project_->files[0].output, "obj/a.o");
  EXPECT_EQ(project_->configurations, (std::vector<std::string>{"Debug", "Release"}));
  EXPECT_EQ(project_->toolchain.compiler, "clang");
  EXPECT_EQ(project_->toolchain.linker, "g++");
  EXPECT_EQ(*FindConfiguration(*project_, "release"), "Release");
  EXPECT_EQ(FindConfiguration(*project_, "Profile"), nullptr);
  EXPECT_EQ(project_->directory.back(), '/');
}

TEST_F(ProjectFileTest, NamesWhereTheFileIsWrong) {
  struct Case {
    const char* xml;
    const char* error;  // after the file's path
  } cases[] = {
      {"not xml at all", ":1:15: error: "},
      {"<OrlixProject>\n  <Files>\n</OrlixProject>", ":3:3: error: "},
      {"<Project/>", ": error: the root element is <Project>, not <OrlixProject>"},
      {"", ":1:1: error: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    std::string error;
    EXPECT_FALSE(Load(c.xml, &error));
    EXPECT_EQ(error.substr(0, (dir_ / "p.oxp").size() + std::string(c.error).size()),
              (dir_ / "p.oxp") + c.error);
  }
  std::string error;
  EXPECT_FALSE(LoadProjectFile(dir_ / "missing.oxp", project_.get(), &error));
  EXPECT_NE(error.find("cannot read"), std::string::npos);
}

}  // namespace
}  // namespace orlix
