// Outputs that name what a build must not write over are mistakes before
// anything runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/output_check.h"

namespace orlix {
namespace {

// Runs CheckOutputs over a table of object lists and compares the messages it gives with the exact
// ones expected. All rows share one ProjectReads, which describes the project's directory,
// sources, project file and link inputs, so a row holds only the outputs that differ. Rows write
// their paths relative to the base and often through "..", while ProjectReads holds absolute ones:
// Debug/../src/a.c must be resolved to /p/src/a.c before it can match. The messages still quote
// the path as the row wrote it.
TEST(OutputCheck, AnObjectThatNamesAnotherFileIsAMistake) {
  ProjectReads reads;
  reads.base = "/p/";
  // notes has no suffix, so the row that outputs it is caught by this list and not by how the file
  // is named.
  reads.sources = {"/p/src/a.c", "/p/src/b.c", "/p/notes"};
  reads.projectFile = "/p/p.oxp";
  // Two of the project's own objects stand here beside a script and libraries. The rows that
  // output them expect no mistake, so being named by the link is not enough by itself to refuse an
  // object.
  reads.linkInputs = {"/p/link.ld", "/p/vendor/libv.a", "/p/vendor/libv.so.1", "/p/Debug/a.o",
                      "/p/Debug/b.o"};
  // Answers in place of the disk, so /p/Debug/sub is a directory without having to exist.
  reads.isDirectory = [](const std::string& path) { return path == "/p/Debug/sub"; };
  struct Case {
    const char* name;
    // Each entry is the object, its dependency file (empty for none) and the position of its File,
    // which messages about a clash with another File quote.
    std::vector<FileOutput> files;
    std::vector<std::string> messages;  // every mistake found, in order
  } cases[] = {
      {"an object", {{"Debug/a.o", "Debug/a.d", "3:5"}}, {}},
      {"objects without dependency files",
       {{"Debug/a.o", "", "3:5"}, {"Debug/b.o", "", "4:5"}},
       {}},
      {"a source",
       {{"Debug/../src/a.c", "", "3:5"}},
       {"the object Debug/../src/a.c is one of the project's sources: a build would overwrite it"}},
      {"a source of any name",
       {{"notes", "", "3:5"}},
       {"the object notes is one of the project's sources: a build would overwrite it"}},
      {"a header",
       {{"Debug/../inc/h.H", "", "3:5"}},
       {"the object Debug/../inc/h.H is named as a source or header is (.h): a build would "
        "overwrite it"}},
      {"the project file",
       {{"Debug/../p.oxp", "", "3:5"}},
       {"the object Debug/../p.oxp is a project file: a build would overwrite it"}},
      {"another project file",
       {{"Debug/../q.oxp", "", "3:5"}},
       {"the object Debug/../q.oxp is a project file: a build would overwrite it"}},
      {"a workspace file",
       {{"Debug/../all.oxw", "", "3:5"}},
       {"the object Debug/../all.oxw is a workspace file: a build would overwrite it"}},
      {"the build log",
       {{"Debug/.orlixmake_log", "", "3:5"}},
       {"the object Debug/.orlixmake_log is one of orlixmake's own files"}},
      {"the log's temporary file",
       {{"Debug/.orlixmake_log.new-1-0", "", "3:5"}},
       {"the object Debug/.orlixmake_log.new-1-0 is one of orlixmake's own files"}},
      {"a directory", {{"Debug/sub", "", "3:5"}}, {"the object Debug/sub is a directory"}},
      {"a linker script",
       {{"Debug/../link.ld", "", "3:5"}},
       {"the object Debug/../link.ld is read by the link, whose command names it: a build would "
        "overwrite it"}},
      {"a library",
       {{"vendor/libv.a", "", "3:5"}, {"vendor/libv.so.1", "", "4:5"}},
       {"the object vendor/libv.a is read by the link, whose command names it: a build would "
        "overwrite it",
        "the object vendor/libv.so.1 is read by the link, whose command names it: a build would "
        "overwrite it"}},
      {"objects that the link names one by one",
       {{"Debug/a.o", "Debug/a.d", "3:5"}, {"Debug/b.o", "Debug/b.d", "4:5"}},
       {}},
      {"another File's object",
       {{"Debug/a.o", "Debug/a.d", "3:5"}, {"Debug/./a.o", "", "4:5"}},
       {"the object Debug/./a.o is the Output of the File at 3:5 too: one of them is never built"}},
      {"another File's dependency file, which is its own too",
       {{"Debug/a.o", "Debug/a.d", "3:5"}, {"Debug/a.d", "Debug/a.d", "4:5"}},
       {"the object Debug/a.d is where the compiler of the File at 3:5 writes its dependency "
        "file: one would overwrite the other"}},
      {"a dependency file of a File further on",
       {{"Debug/a.d", "", "3:5"}, {"Debug/a.o", "Debug/a.d", "4:5"}},
       {"the object Debug/a.d is where the compiler of the File at 4:5 writes its dependency "
        "file: one would overwrite the other"}},
      {"its own dependency file",
       {{"Debug/a.d", "Debug/a.d", "3:5"}},
       {"the object Debug/a.d is where the compiler of this File writes its dependency file: one "
        "would overwrite the other"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> messages;
    for (const OutputMistake& m : CheckOutputs(c.files, reads)) messages.push_back(m.message);
    // Whole lists are compared, so one message too many fails as a missing one does. The File
    // whose object Debug/a.d is both its own and another File's dependency file must get a single
    // message, about the other File.
    EXPECT_EQ(messages, c.messages);
  }
}

}  // namespace
}  // namespace orlix
