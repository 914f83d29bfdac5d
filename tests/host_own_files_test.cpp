// orlixmake never loses a file it did not make, tried with the real
// compilers as a user and an attacker would: clean in a copy and beside
// another project, a log that names other files, Outputs that name other
// files, its own files replaced by links, FIFOs and a user's files, a
// project file saved during the build, a compiler that exits 0 without
// writing, and signals while it waits for another run. Every victim stays
// byte for byte.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/build_log.h"
#include "tests/support/host_run.h"
#include "tests/support/test_support.h"

namespace orlix {
namespace {

namespace fs = std::filesystem;
using test::HostProcess;
using test::Orlixmake;
using test::Outcome;
using test::Ran;

// Runs the orlixmake program on a copy of the example project and checks that files it did not
// make keep their bytes. A test arranges the tree with Edit, Script or Vouch, runs a command
// through Orlixmake or HostProcess, and then looks at the exit code, the output, the steps that
// ran and the files. The shared state lies on disk: the project, a victim in a directory beside
// it, and the log, lock and caches in Debug. Exit code 1 stands for a build that failed, 2 for a
// mistake in the project, and 128 plus a number for a signal.
const char kVictim[] = "a file orlixmake never made\n";

class OwnFiles : public test::HostProject {
 protected:
  void SetUp() override {
    // The base class lays out the project, which is what lets Afresh delete it and call SetUp a
    // second time within one test.
    HostProject::SetUp();
    outside_ = dir_ / "outside/";
    fs::create_directories(outside_);
    victim_ = outside_ + "victim.txt";
    test::WriteFile(victim_, kVictim);
  }
  // A fresh copy of the example, and of the victim, for the next case.
  void Afresh() {
    // Both trees go, so that a link in Debug or a second project file cannot reach the next case.
    // remove_all deletes a symbolic link itself and does not enter the directory it points to.
    fs::remove_all(project_);
    fs::remove_all(outside_);
    SetUp();
  }
  void Build() {
    // An ASSERT in a helper leaves just the helper: after a failed Build the test goes on, with
    // the failure recorded.
    Outcome built = Orlixmake(project_, {"build"});
    ASSERT_EQ(built.exitCode, 0) << built.output;
  }
  // Appends to the log a line that vouches for path as it is now.
  void Vouch(const std::string& path) {
    OutputIdentity identity;
    // A relative path is taken from the project's directory, as the log writes it, so
    // ../outside/victim.txt reaches the victim. An absolute one is used as it stands.
    ASSERT_TRUE(IdentityOf(path[0] == '/' ? path : project_ + path, &identity)) << path;
    // The command is made up but the identity is the file's true one, so when clean keeps the
    // file, the reason cannot be that it changed since it was logged.
    LogEntry entry{"gcc", identity, {}};
    std::string log = Read("Debug/.orlixmake_log");
    // The whole log is written again with the line at its end. Its header and the build's own
    // entries have to stay, or orlixmake would not accept the file as its log.
    test::WriteFile(project_ + "Debug/.orlixmake_log", log + BuildLog::FormatLine(path, &entry));
  }
  void ExpectUntouched(const std::string& path, const std::string& contents) {
    EXPECT_EQ(test::ReadFile(path), contents) << path;
  }

  std::string outside_;
  std::string victim_;
};

TEST_F(OwnFiles, CleanRemovesOnlyWhatThisProjectMadeInsideItsTree) {
  struct Case {
    const char* name;
    // The arranging steps use the fixture's paths and helpers, so they capture this and need a
    // std::function, not a plain function pointer.
    std::function<void()> arrange;
    std::vector<std::string> args;
    std::vector<std::string> stays;  // in the project, as they were before clean
    const char* kept;                // said by clean; "" for nothing
  } cases[] = {
      {"a log that names a source, a file outside, an absolute path",
       [this] {
         Vouch("src/main.c");
         Vouch("../outside/victim.txt");
         Vouch(victim_);
       },
       {},
       {"src/main.c"},
       "orlixmake: kept src/main.c: not made by this project"},
      {"an object whose directory is a link out of the tree",
       [this] {
         fs::create_directory_symlink(outside_, project_ + "Debug/out");
         // Now both the project and the log claim the victim as an output. Just resolving
         // Debug/out through the link shows that it lies outside the tree.
         Edit("hello.oxp", "Output=\"sum.o\"", "Output=\"out/victim.txt\"");
         Vouch("Debug/out/victim.txt");
       },
       {},
       {},
       "orlixmake: kept Debug/out/victim.txt: outside the project's directory"},
      {"another project beside it, sharing its configuration's directory",
       [this] {
         std::string other = Read("hello.oxp");
         // Both texts replaced here are 15 characters long. The second project gets a main object
         // and a program of its own but shares the rest of Debug, log included, so cleaning it
         // must leave the first one's main.o and hello.
         other.replace(other.find("Output=\"main.o\""), 15, "Output=\"b_main.o\"");
         // The search starts from the top each time and ends because the new text does not contain
         // the old one.
         while (other.find("$(Config)/hello") != std::string::npos)
           other.replace(other.find("$(Config)/hello"), 15, "$(Config)/b");
         test::WriteFile(project_ + "b.oxp", other);
         Outcome b = Orlixmake(project_, {"build", "-p", "b.oxp"});
         ASSERT_EQ(b.exitCode, 0) << b.output;
       },
       {"-p", "b.oxp"},
       {"Debug/main.o", "Debug/hello"},
       "orlixmake: kept Debug/main.o: not made by this project"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Afresh();
    Build();
    c.arrange();
    std::vector<std::string> before;
    // The contents are read after arrange and before clean, so that clean alone can account for a
    // difference.
    for (const std::string& s : c.stays) before.push_back(Read(s));
    std::vector<std::string> args{"clean"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome clean = Orlixmake(project_, args);
    EXPECT_EQ(clean.exitCode, 0) << clean.output;
    EXPECT_NE(clean.output.find(c.kept), std::string::npos) << clean.output;
    for (size_t i = 0; i < c.stays.size(); ++i) ExpectUntouched(project_ + c.stays[i], before[i]);
    ExpectUntouched(victim_, kVictim);
  }
}

TEST_F(OwnFiles, CleanInACopyLeavesTheOriginalsProgram) {
  // The program is named by an absolute path: the copy's log names the
  // original's.
  Edit("hello.oxp", "-o $(Config)/hello\"/>\n    <Configuration Name=\"Release\"",
       "-o $(ProjectDir)bin/app\"/>\n    <Configuration Name=\"Release\"");
  fs::create_directories(project_ + "bin");
  Build();
  const std::string program = Read("bin/app");
  const std::string copy = dir_ / "copy/";
  // With -a the copies keep their modification times, so by size and time the copied objects look
  // just like the ones the log recorded. The single quotes hold a path with blanks together.
  ASSERT_EQ(std::system(("cp -a '" + project_ + "' '" + copy + "'").c_str()), 0);
  Outcome clean = Orlixmake(copy, {"clean"});
  EXPECT_EQ(clean.exitCode, 0) << clean.output;
  ExpectUntouched(project_ + "bin/app", program);
  // Nor does the log vouch for the copy's objects: the copy builds afresh.
  test::WriteFile(copy + "Debug/.orlixmake_log", Read("Debug/.orlixmake_log"));
  Outcome built = Orlixmake(copy, {"build"});
  // A step left out on the word of the original's log would make this count too small. The number
  // of steps is compared with that of a full build, not their order.
  EXPECT_EQ(Ran(built).size(), test::kEverything.size()) << built.output;
}

TEST_F(OwnFiles, AnOutputThatNamesAnotherFileStopsTheBuildBeforeAnythingRuns) {
  Build();
  fs::create_directory(project_ + "Debug/sub");
  // Taken after a good build and compared after the last row: a build refused for its outputs must
  // not have touched the log.
  const std::string log = Read("Debug/.orlixmake_log");
  struct Case {
    const char* file;  // whose Output is replaced
    // An Output is taken from the configuration's directory, so ../src/greet.h appears in the
    // message as Debug/../src/greet.h.
    const char* output;
    // The place in front is that of the Output, such as 8:52; a place within the text, such as
    // 9:8, is that of the other File in the clash.
    const char* message;  // after "hello.oxp:"
    // The row with a directory has no file of its own to lose and watches src/main.c instead.
    const char* victim;   // in the project
  } cases[] = {
      {"main.o", "../src/greet.h",
       "8:52: error: the object Debug/../src/greet.h is named as a source or header is (.h)",
       "src/greet.h"},
      {"main.o", "../hello.oxp", "8:52: error: the object Debug/../hello.oxp is a project file",
       "hello.oxp"},
      {"main.o", ".orlixmake_log",
       "8:52: error: the object Debug/.orlixmake_log is one of orlixmake's own files",
       "Debug/.orlixmake_log"},
      {"main.o", "greet.d",
       "8:52: error: the object Debug/greet.d is where the compiler of the File at 9:8 writes its "
       "dependency file",
       "Debug/greet.d"},
      {"sum.o", "main.d",
       "16:49: error: the object Debug/main.d is where the compiler of the File at 8:8 writes its "
       "dependency file",
       "Debug/main.d"},
      {"main.o", "sub", "8:52: error: the object Debug/sub is a directory", "src/main.c"},
  };
  const std::string project = Read("hello.oxp");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    // Every row starts from the good project. With the edit of the row before still in it, the
    // Output to be replaced would no longer be there.
    test::WriteFile(project_ + "hello.oxp", project);
    Edit("hello.oxp", "Output=\"" + std::string(c.file) + "\"",
         "Output=\"" + std::string(c.output) + "\"");
    // Read after the edit, because in one row the victim is hello.oxp itself and has to be
    // compared in its edited form.
    const std::string victim = Read(c.victim);
    Outcome build = Orlixmake(project_, {"build"});
    EXPECT_EQ(build.exitCode, 2);
    EXPECT_NE(build.output.find("hello.oxp:" + std::string(c.message)), std::string::npos)
        << build.output;
    EXPECT_TRUE(Ran(build).empty()) << build.output;
    ExpectUntouched(project_ + c.victim, victim);
  }
  ExpectUntouched(project_ + "Debug/.orlixmake_log", log);
}

TEST_F(OwnFiles, WhatStandsInThePlaceOfOneOfItsFilesIsNeverWrittenOver) {
  struct Case {
    const char* file;
    const char* what;  // its name in the message
  } files[] = {
      {".orlixmake_log", "build log"},
      {".orlixmake_checked", "checked note"},
      {".orlixmake_lock", "lock"},
      {".orlixmake_deps", "dependency cache"},
  };
  struct Kind {
    const char* name;
    const char* said;
    void (*make)(const std::string& path, const std::string& victim);
  } kinds[] = {
      {"a link out of the tree", "is a symbolic link",
       [](const std::string& path, const std::string& victim) {
         fs::create_symlink(victim, path);
       }},
      {"a FIFO", "is a FIFO",
       [](const std::string& path, const std::string&) { mkfifo(path.c_str(), 0644); }},
      {"a user's file", "is a file that orlixmake did not write",
       [](const std::string& path, const std::string&) { test::WriteFile(path, kVictim); }},
  };
  Build();
  // Four files times three kinds gives twelve rounds, and each begins from a finished build, so
  // that a single file is out of place.
  for (const Case& f : files) {
    for (const Kind& k : kinds) {
      SCOPED_TRACE(std::string(f.file) + " " + k.name);
      const std::string path = project_ + "Debug/" + f.file;
      // Takes away what the last build made; a path with nothing there is no error for fs::remove.
      fs::remove(path);
      k.make(path, victim_);
      HostProcess host({"build"}, project_);
      Outcome build = host.Finish(std::chrono::seconds(30));  // a FIFO must not hold it
      EXPECT_EQ(build.exitCode, 1) << build.output;
      EXPECT_NE(build.output.find("error: Debug/" + std::string(f.file) + " " + k.said +
                                  ", not orlixmake's " + f.what),
                std::string::npos)
          << build.output;
      EXPECT_TRUE(Ran(build).empty()) << build.output;
      ExpectUntouched(victim_, kVictim);
      // This removes the link or the FIFO itself, so the build that follows writes a new file and
      // cannot reach the victim by this name.
      fs::remove(path);
      Build();  // and with the place free again, orlixmake makes its own
    }
  }
}

TEST_F(OwnFiles, AHugeCacheIsNotReadButWrittenAfresh) {
  Build();
  const std::string cache = project_ + "Debug/.orlixmake_deps";
  // The first line marks the file as orlixmake's, so its size makes it stale, which may be
  // replaced, and not foreign, which would stop the build as in the test above.
  test::WriteFile(cache, "# orlixmake deps 1\n");
  ASSERT_EQ(truncate(cache.c_str(), off_t{1} << 30), 0);  // sparse
  // The change gives the build something to do. Just main.c and the link may run: losing the cache
  // must not make the other objects be compiled again.
  Edit("src/main.c", "greet(", "greet(\"x\"); greet(");
  Outcome build = Orlixmake(project_, {"build"});
  EXPECT_EQ(build.exitCode, 0) << build.output;
  EXPECT_EQ(Ran(build), test::Steps({"CC src/main.c", "LINK Debug/hello"}));
  // No cache at all is accepted too; what must be gone is the file of 1 GiB.
  EXPECT_TRUE(!fs::exists(cache) || fs::file_size(cache) < (1u << 20));
}

TEST_F(OwnFiles, AProjectFileSavedDuringTheBuildIsCheckedAgain) {
  // The compiler of main.c saves the project with an Output that escapes.
  Script("editcc",
         "case \"$*\" in *main.c*) sed -i 's|Output=\"sum.o\"|Output=\"../../escaped.o\"|' "
         "hello.oxp ;; esac\nexec gcc \"$@\"\n");
  // The script is named relative to the project's directory, where the steps run. It passes its
  // arguments on to gcc in every case, so the build it disturbs still succeeds.
  Edit("hello.oxp", "Compiler=\"gcc\"", "Compiler=\"./editcc\"");
  // Saved long ago, so that the note is written for what the build read.
  test::SetModificationTime(project_ + "hello.oxp", std::time(nullptr) - 3600, 0);
  Build();
  // The note left by the first run belongs to the text before sed changed it. If it were taken for
  // the file as it is now, the Output that escapes would pass unchecked.
  Outcome next = Orlixmake(project_, {"build"});
  EXPECT_EQ(next.exitCode, 2) << next.output;
  EXPECT_NE(next.output.find("error: the object Debug/../../escaped.o lies outside the project"),
            std::string::npos)
      << next.output;
  EXPECT_FALSE(fs::exists(dir_ / "escaped.o"));
}

TEST_F(OwnFiles, ACompilerThatExitsZeroWithoutWritingHasFailed) {
  // The script does nothing once a file named lazy exists. The first build thus makes real
  // objects, and the next finds an old Debug/main.o in place, whose presence must not be taken for
  // success.
  Script("lazycc", "[ -f lazy ] && exit 0\nexec gcc \"$@\"\n");
  Edit("hello.oxp", "Compiler=\"gcc\"", "Compiler=\"./lazycc\"");
  Build();
  test::WriteFile(project_ + "lazy", "");
  Edit("src/main.c", "greet(\"OrlixMake\")", "greet(\"again\")");
  Outcome lazy = Orlixmake(project_, {"build"});
  EXPECT_EQ(lazy.exitCode, 1);
  EXPECT_NE(lazy.output.find("the compiler exited 0 but did not write Debug/main.o"),
            std::string::npos)
      << lazy.output;
  // Neither stamped nor logged: it is compiled again, and the program runs
  // the new code.
  fs::remove(project_ + "lazy");
  Outcome next = Orlixmake(project_, {"build"});
  EXPECT_EQ(Ran(next), test::Steps({"CC src/main.c", "LINK Debug/hello"})) << next.output;
  // Runs the program from the project's directory; grep -q gives 0 when the new text is in its
  // output, so an old main.o in the link would fail here.
  EXPECT_EQ(std::system(("cd '" + project_ + "' && Debug/hello | grep -q again").c_str()), 0);
  EXPECT_EQ(Orlixmake(project_, {"build"}).output, "orlixmake: no work to do\n");
}

TEST_F(OwnFiles, ASignalEndsTheWaitForAnotherRun) {
  // exec keeps the process id of the shell, so the number written first is that of the sleep as
  // well.
  Script("slowcc", "echo $$ > slowcc.pid\nexec sleep 30\n");
  Edit("hello.oxp", "Compiler=\"gcc\"", "Compiler=\"./slowcc\"");
  HostProcess first({"build", "-j1"}, project_);
  // Once the compiler has started, the first run holds the lock. A second run started earlier
  // might take it and have nothing to wait for.
  ASSERT_GT(AwaitPid("slowcc.pid"), 0);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    HostProcess waiting({"build"}, project_);
    ASSERT_TRUE(waiting.AwaitOutput("waiting for another orlixmake"));
    kill(waiting.pid(), signal);
    // A run ended by a signal exits with 128 plus its number: 130 for SIGINT, 143 for SIGTERM, 129
    // for SIGHUP. The first run goes on holding the lock, so every signal meets a new run that
    // waits.
    EXPECT_EQ(waiting.Finish(std::chrono::seconds(30)).exitCode, 128 + signal);
  }
  // Stopping the first run here spares the test the rest of the sleep.
  kill(first.pid(), SIGTERM);
  EXPECT_EQ(first.Finish().exitCode, 128 + SIGTERM);
}

TEST_F(OwnFiles, ASourceWithACarriageReturnInItsNameIsCurrentOnceBuilt) {
  test::WriteFile(project_ + "src/we\rird.c", "int weird(void) { return 1; }\n");
  // The file on disk has a raw carriage return in its name; the project writes it as a character
  // reference, which stands for the same character.
  Edit("hello.oxp", "<File FileType=\"2\"",
       "<File FileType=\"1\" RelativePath=\"src/we&#13;ird.c\" Output=\"weird.o\"/>\n"
       "    <File FileType=\"2\"");
  Build();
  // The name has to come back unchanged from what orlixmake keeps between runs. Cut or altered at
  // the carriage return, it would match no file, and the source would be compiled again.
  EXPECT_EQ(Orlixmake(project_, {"build"}).output, "orlixmake: no work to do\n");
}

}  // namespace
}  // namespace orlix
