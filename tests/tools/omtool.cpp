// A tool for the runner's tests. Its arguments are steps, done in order:
//   out N         N bytes of "abc...z" repeated to standard output
//   err N         the same to standard error
//   say TEXT      TEXT and a newline to standard output
//   warn TEXT     TEXT and a newline to standard error
//   nul           "ab", NUL, "cd", NUL, NUL, "ef" to standard output
//   sleep MS      wait MS milliseconds
//   exit CODE     end with CODE
//   stdin         read standard input to its end; print "stdin N" (bytes read)
//   cwd           print the current directory
//   window        print "window hidden" when a window it made would not
//                 show, else "window shown"
//   env NAME      print NAME's value, or "unset"
//   pid           print this process's id
//   spawn MS      start a copy that sleeps MS with this one's output; print its id
//   daemon MS     the same, in a session of its own (POSIX)
//   pids PATH     write this process's id and those of the copies it started,
//                 one a line, to PATH (through a temporary file, so that
//                 PATH is whole once it exists)
//   await PATH    wait until the file PATH exists, for at most a minute
//   spawnawait PATH  start a copy that awaits PATH with this one's output;
//                 print its id
//   ignoreterm    ignore requests to end (POSIX)
//   onterm PATH   on a request to end, create PATH and exit 3 (POSIX)
//   close         close standard output and standard error
//   isopen N      print "open" or "closed" for descriptor or handle N
//   touch PATH    create the file PATH, empty
//   half PATH     write "half" to the file PATH, created or emptied first:
//                 what a tool that does not finish leaves
//   whole PATH    the same with "whole"
//   compile PATH  gather the source PATH, then each header it includes with
//                 #include "NAME" (found beside the file that includes it),
//                 each once: a compiler's object, with no compiler
//   join PATH...  gather every file that follows, in order: a linker's
//                 output; it takes the rest of the arguments
//   -o PATH       the output: what compile and join gathered is written to
//                 PATH at the end (nothing when they gathered nothing)
//   -DNAME...     passed over: a compiler's macro, which it has no use for
//   started PATH  append "+T" to PATH, T being the machine's steady clock
//                 in nanoseconds: with ended, how many tools ran at once
//   ended PATH    append "-T" to PATH
// Every line printed is flushed at once.
#include "tests/tools/omtool.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

void Bytes(std::FILE* stream, long count) {
  for (long i = 0; i < count; ++i) std::fputc('a' + static_cast<int>(i % 26), stream);
  std::fflush(stream);
}

bool Exists(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file != nullptr) std::fclose(file);
  return file != nullptr;
}

void WriteText(const char* path, const std::string& text) {
  if (std::FILE* file = std::fopen(path, "wb")) {
    std::fputs(text.c_str(), file);
    std::fclose(file);
  }
}

// Appends mark and the time in one write, so that tools that stamp one
// file at once do not mix their lines.
void Stamp(const char* path, char mark) {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  const std::string line =
      mark + std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) +
      "\n";
  if (std::FILE* file = std::fopen(path, "ab")) {
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
  }
}

std::string ReadText(const std::string& path) {
  std::string text;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    std::fclose(file);
  }
  return text;
}

// path and the headers it includes by #include "NAME", each once, appended
// to gathered.
void Compile(const std::string& path, std::set<std::string>* seen, std::string* gathered) {
  if (!seen->insert(path).second) return;
  const std::string text = ReadText(path);
  *gathered += text;
  const std::string dir = path.substr(0, path.find_last_of("/\\") + 1);
  const std::string directive = "#include \"";
  for (size_t at = text.find(directive); at != std::string::npos;
       at = text.find(directive, at + 1)) {
    const size_t begin = at + directive.size();
    const size_t end = text.find('"', begin);
    if (end != std::string::npos) Compile(dir + text.substr(begin, end - begin), seen, gathered);
  }
}

void Line(std::FILE* stream, const std::string& text) {
  std::fprintf(stream, "%s\n", text.c_str());
  std::fflush(stream);
}

}  // namespace

int main(int argc, char** argv) {
  omtool::UseBinaryStreams();
  std::vector<uint32_t> copies;
  std::string output, gathered;
  std::set<std::string> compiled;
  for (int i = 1; i < argc; ++i) {
    std::string step = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : "0";
    bool takesValue = true;
    if (step == "out") {
      Bytes(stdout, std::atol(value));
    } else if (step == "err") {
      Bytes(stderr, std::atol(value));
    } else if (step == "say") {
      Line(stdout, value);
    } else if (step == "warn") {
      Line(stderr, value);
    } else if (step == "sleep") {
      omtool::SleepMilliseconds(std::atoi(value));
    } else if (step == "exit") {
      return std::atoi(value);
    } else if (step == "env") {
      const char* v = std::getenv(value);
      Line(stdout, v ? v : "unset");
    } else if (step == "spawn" || step == "daemon" || step == "spawnawait") {
      const char* copyStep = step == "spawnawait" ? "await" : "sleep";
      copies.push_back(omtool::StartCopy(argv[0], copyStep, value, step == "daemon"));
      Line(stdout, std::to_string(copies.back()));
    } else if (step == "pids") {
      std::string ids = std::to_string(omtool::ProcessId()) + "\n";
      for (uint32_t copy : copies) ids += std::to_string(copy) + "\n";
      const std::string partial = std::string(value) + ".partial";
      WriteText(partial.c_str(), ids);
      std::rename(partial.c_str(), value);
    } else if (step == "await") {
      for (int waited = 0; waited < 60000 && !Exists(value); waited += 10)
        omtool::SleepMilliseconds(10);
    } else if (step == "half" || step == "whole") {
      WriteText(value, step);
    } else if (step == "started" || step == "ended") {
      Stamp(value, step == "started" ? '+' : '-');
    } else if (step == "-o") {
      output = value;
    } else if (step == "compile") {
      Compile(value, &compiled, &gathered);
    } else if (step == "join") {
      for (++i; i < argc; ++i) gathered += ReadText(argv[i]);
      break;
    } else if (step == "onterm") {
      omtool::OnRequestToEnd(value);
    } else if (step == "touch") {
      if (std::FILE* file = std::fopen(value, "w")) std::fclose(file);
    } else if (step == "isopen") {
      Line(stdout, omtool::IsOpen(std::strtoull(value, nullptr, 0)) ? "open" : "closed");
    } else {
      takesValue = false;
      if (step == "nul") {
        std::fwrite("ab\0cd\0\0ef", 1, 9, stdout);
        std::fflush(stdout);
      } else if (step == "stdin") {
        long count = 0;
        while (std::fgetc(stdin) != EOF) ++count;
        Line(stdout, "stdin " + std::to_string(count));
      } else if (step == "window") {
        Line(stdout, omtool::WindowsHidden() ? "window hidden" : "window shown");
      } else if (step == "cwd") {
        Line(stdout, omtool::CurrentDirectory());
      } else if (step == "pid") {
        Line(stdout, std::to_string(omtool::ProcessId()));
      } else if (step == "ignoreterm") {
        omtool::IgnoreRequestsToEnd();
      } else if (step == "close") {
        omtool::CloseOutputs();
      } else if (step.compare(0, 2, "-D") == 0) {
      } else {
        std::fprintf(stderr, "omtool: unknown step %s\n", step.c_str());
        return 100;
      }
    }
    if (takesValue) ++i;
  }
  if (!output.empty() && !gathered.empty()) WriteText(output.c_str(), gathered);
  return 0;
}
