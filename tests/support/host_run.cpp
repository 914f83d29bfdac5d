/*
 * Runs a host program in a project copied to a temporary directory, and turns what it printed into
 * a sorted list of steps that a test can compare. HostProcess gathers output until a condition
 * holds, the output closes or a deadline passes; Ran then picks the step lines out of the finished
 * text. The CopyOf functions lay out projects under a path with spaces, so that quoting is tried
 * as well. HostProject edits such a copy and waits for file times to move on, since a build judges
 * by them.
 */
#include "tests/support/host_run.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>

namespace orlix {
namespace test {

namespace fs = std::filesystem;

const std::vector<std::string> kEverything = Steps(
    {"CC src/main.c", "CC src/greet.c", "CXX src/counter.cpp", "AS src/sum.s", "LINK Debug/hello"});

// Steps that run side by side end in no fixed order, so expected and actual lists are both sorted
// here before they are compared. Repeats stay in.
std::vector<std::string> Steps(std::vector<std::string> steps) {
  std::sort(steps.begin(), steps.end());
  return steps;
}

// The condition is tested before each read, so output that has already arrived satisfies it
// without waiting, even once the stream is closed. False means that the stream closed or a read
// gave up first.
bool HostProcess::ReadUntil(std::chrono::steady_clock::time_point deadline,
                            const std::function<bool()>& done) {
  while (!done()) {
    if (closed_ || !ReadSome(deadline)) return false;
  }
  return true;
}

// Searches everything said so far, not just the newest piece, so a text split between two reads is
// found, and so is one printed before the call. Gives up after ten seconds.
bool HostProcess::AwaitOutput(const std::string& text) {
  return ReadUntil(std::chrono::steady_clock::now() + std::chrono::seconds(10),
                   [this, &text] { return said_.find(text) != std::string::npos; });
}

Outcome HostProcess::Finish(std::chrono::seconds guard) {
  // Read to the end of the output, or until the guard gives up on it.
  ReadUntil(std::chrono::steady_clock::now() + guard, [] { return false; });
  // The collected text is moved out, so Finish is for one call at the end. Reap is told whether
  // the output was still open, that is, whether the guard ran out first.
  Outcome outcome{std::move(said_), Reap(!closed_)};
  return outcome;
}

Outcome Orlixmake(const std::string& dir, const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment) {
  return HostProcess(arguments, dir, environment).Finish();
}

// A step's line starts with a counter, as in "[1/5] CC src/main.c". There '[' is at 0, '/' at 2
// and "] " at 4, and the first character after '[' that is neither digit nor slash is at 4 too, so
// the rest of the line is taken as the step.
std::vector<std::string> Ran(const Outcome& outcome) {
  std::vector<std::string> ran;
  for (size_t at = 0; (at = outcome.output.find('[', at)) != std::string::npos;) {
    size_t close = outcome.output.find("] ", at);
    size_t slash = outcome.output.find('/', at);
    if (close == std::string::npos || slash > close ||
        outcome.output.find_first_not_of("0123456789/", at + 1) != close) {
      // Not a counter: go on just after this '[', as a real one may follow on the same line.
      ++at;
      continue;
    }
    // If the text ends without a line break, end is npos: substr then takes all that is left, and
    // the next search finds nothing and ends the loop.
    size_t end = outcome.output.find_first_of("\r\n", close);
    // On a terminal a step's line is shown as it starts and again as it ends.
    std::string step = outcome.output.substr(close + 2, end - close - 2);
    // Only a line equal to the one just before it is dropped, so a step that comes again after
    // another one is counted again.
    if (ran.empty() || ran.back() != step) ran.push_back(std::move(step));
    at = end;
  }
  return Steps(std::move(ran));
}

// Looks up to 1000 times, 10 ms apart, so for about ten seconds, and asks once more at the end so
// that the last sleep counts too.
bool AwaitGone(uint32_t pid) {
  for (int i = 0; i < 1000 && ProcessRunning(pid); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return !ProcessRunning(pid);
}

std::string CopyOfExample(const TempDir& dir) {
  // The project's own files only, not what a build left beside them.
  const std::string project = dir / "a path with spaces/";
  fs::create_directories(project);
  fs::copy(SourceTreePath(ORLIXMAKE_EXAMPLE_DIR "/hello.oxp"), project);
  fs::copy(SourceTreePath(ORLIXMAKE_EXAMPLE_DIR "/src"), project + "src");
  return project;
}

std::string CopyOfShapes(const TempDir& dir) {
  const std::string workspace = dir / "a path with spaces/";
  fs::create_directories(workspace);
  // The workspace's own files only, not what a build left beside them.
  fs::copy(SourceTreePath(ORLIXMAKE_SHAPES_DIR "/shapes.oxw"), workspace);
  for (const char* project : {"libshapes", "area", "report"}) {
    const std::string from = SourceTreePath(ORLIXMAKE_SHAPES_DIR "/") + project + "/";
    const std::string to = workspace + project + "/";
    fs::create_directories(to);
    // The target directory has to exist by now: copied to a directory, the file keeps its own name
    // inside it.
    fs::copy(from + project + ".oxp", to);
    for (const char* sources : {"src", "include"}) {
      // A project may lack one of the two directories, and copying one that is not there would
      // throw.
      if (fs::exists(from + sources))
        fs::copy(from + sources, to + sources, fs::copy_options::recursive);
    }
  }
  return workspace;
}

// Writes a project whose compilers, assembler and linker are all the one test tool. With
// placeholders, the configuration holds one command for all files; otherwise each File spells out
// its own, such as "compile src/main.c -o Debug/main.o", and the link lists the objects by name.
// dir must end with a separator, as the name is appended directly.
std::string CopyOfExampleForOmtool(const std::string& dir, ProjectShape shape) {
  const std::string project = dir + "a path with spaces/";
  fs::create_directories(project);
  fs::copy(SourceTreePath(ORLIXMAKE_EXAMPLE_DIR "/src"), project + "src");
  const std::string tool = Utf8(ToolPath());
  const bool placeholders = shape == ProjectShape::kPlaceholders;
  struct File {
    const char* type;
    const char* source;
    const char* object;
  };
  std::string files, objects;
  for (const File& f :
       {File{"1", "src/main.c", "main.o"}, File{"1", "src/greet.c", "greet.o"},
        File{"3", "src/counter.cpp", "counter.o"}, File{"2", "src/sum.s", "sum.o"}}) {
    files += std::string("    <File FileType=\"") + f.type + "\" RelativePath=\"" + f.source +
             "\" Output=\"" + f.object + "\"";
    if (!placeholders) {
      // Its own command, which names its source and its object.
      files += std::string("><") + (*f.type == '2' ? "AsmParam" : "CParam") + " Debug=\"compile " +
               f.source + " -o Debug/" + f.object + "\"/></File>\n";
      // Each object brings its own leading space, so the list can follow "join" directly.
      objects += std::string(" Debug/") + f.object;
    } else {
      files += "/>\n";
    }
  }
  const std::string compile = "compile $(Source) -o $(Object)";
  const std::string configuration = placeholders
                                        ? "CParam=\"" + compile + "\" AsmParam=\"" + compile +
                                              "\" LinkParam=\"-o $(Config)/hello join $(Objects)\""
                                        : "LinkParam=\"-o Debug/hello join" + objects + "\"";
  WriteFile(project + "hello.oxp",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<OrlixProject>\n"
            "  <Toolchain Compiler=\"" +
                tool + "\" AltCompiler=\"" + tool + "\" Assembler=\"" + tool + "\" Linker=\"" +
                tool + "\"/>\n  <Files>\n" + files +
                "  </Files>\n  <Configurations>\n"
                "    <Configuration Name=\"Debug\" " +
                configuration + "/>\n  </Configurations>\n</OrlixProject>\n");
  return project;
}

void HostProject::SetUp() { project_ = CopyOfExample(dir_); }

namespace {

// Gives 0 if the time cannot be read. The count starts at the file clock's own epoch, so it is
// good for comparing two files, not for telling the date.
int64_t ModifiedNs(const std::string& path) {
  std::error_code failure;
  const auto modified = fs::last_write_time(path, failure);
  return failure ? 0
                 : std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch())
                       .count();
}

// Waits until the file system stamps files later than path: a tool started
// in the tick of an edit is taken not to have seen it, as it may not have.
void AwaitNextTick(const std::string& path, const std::string& scratch) {
  const int64_t edited = ModifiedNs(path);
  // Each round writes scratch anew and so stamps it anew; only a strictly later time ends the
  // wait, as an equal one is still the tick of the edit. After 1000 rounds it goes on without an
  // error.
  for (int i = 0; i < 1000; ++i) {
    WriteFile(scratch, "");
    if (ModifiedNs(scratch) > edited) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  fs::remove(scratch);
}

}  // namespace

// Replaces the first occurrence only. If from is not in the file, the assertion leaves Edit before
// anything is written, but the calling test runs on.
void HostProject::Edit(const std::string& name, const std::string& from, const std::string& to) {
  std::string text = Read(name);
  size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  WriteFile(project_ + name, text.replace(at, from.size(), to));
  // The scratch file lies beside the project's directory, not in it, so the project never contains
  // it.
  AwaitNextTick(project_ + name, dir_ / "tick");
}

// A time 100 seconds ahead is later than that of any output just built, so there is no need to
// wait for the next tick.
void HostProject::MakeNewer(const std::string& name) {
  SetModificationTime(project_ + name, std::time(nullptr) + 100, 0);
}

uint32_t HostProject::AwaitPid(const std::string& name) {
  if (!AwaitFile(project_ + name)) return 0;
  // The file may exist before the number is in it. Empty text reads as 0, so it is read again, up
  // to 100 times over about a second; 0 is also the answer when no file or number comes.
  for (int i = 0; i < 100; ++i) {
    const uint32_t pid = static_cast<uint32_t>(std::atol(Read(name).c_str()));
    if (pid > 0) return pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

}  // namespace test
}  // namespace orlix
