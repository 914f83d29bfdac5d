// Finding the project's tools. tool_search-posix.cpp and
// tool_search-win32.cpp say what a program file is on each system.
#ifndef ORLIXMAKE_HOST_TOOL_SEARCH_H_
#define ORLIXMAKE_HOST_TOOL_SEARCH_H_

#include <string>

namespace orlix {

// A tool attribute of <Toolchain> taken as make takes CC: a program and
// the words that go before the parameters.
struct ToolCommand {
  std::string program;    // a name to look for, or a path (with a separator)
  std::string arguments;  // the rest of the attribute as written; "" for none
};

// Splits attribute: its first shell word (quotes removed) is the program,
// the rest its arguments. An attribute that names an existing file as a
// whole (a path with blanks, relative to the current directory) is the
// program alone.
ToolCommand SplitTool(const std::string& attribute);

// Where program runs from. A path is taken as it is, when it is an
// executable file. A name is looked for on PATH, then in toolDir, which the
// library's Setup puts on the tools' search path: the first executable file
// of that name. False when there is none, with *whyNot saying so after the
// program's name ("is found neither on PATH (...) nor in ..."). Looked
// for once a process for each PATH and current directory: a tool put in
// place during a run is found by the next.
bool LocateTool(const std::string& program, const std::string& toolDir, std::string* found,
                std::string* whyNot);

// Whether path, a path with a directory, is a program this system runs: an
// executable regular file on POSIX; a file, or one with ".exe" added, on
// Windows. *found is the file that runs.
bool IsProgramFile(const std::string& path, std::string* found);

// The file that reads as empty and takes every write: "/dev/null", "NUL".
extern const char kNullDevice[];

// Whether the gcc-like linker driver at program passes
// --dependency-file=FILE on to a linker that takes it (GNU ld 2.35 and
// later, lld): asked by running it once per program and process, its
// output thrown away. Waits for the answer when AskLinkerSoon began asking.
bool LinkerWritesDependencyFile(const std::string& program);
// Begins asking program, on a thread of its own, unless it was asked: for a
// run that knows a link will need the answer long before it starts.
void AskLinkerSoon(const std::string& program);
// Waits for every question still being asked, so that no linker started to
// answer one outlives the process. Called before the process ends.
void FinishLinkerQuestions();

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_TOOL_SEARCH_H_
