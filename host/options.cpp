/*
 * Turns the command line into Options in one pass from left to right, and holds the usage text.
 * Parser::Run walks the arguments and hands each to Take, which stores it and moves the shared
 * index i_ past any value it used. What a plain word means depends on the mode known so far, so
 * the order of the arguments matters, as does the order of the tests in Take. The first mistake
 * ends the pass with its message in the error string, leaving Options partly filled.
 */
#include "host/options.h"

#include <cerrno>
#include <cstdlib>

#include "host/variables.h"

namespace orlix {

namespace {

// Kept by hand beside the parser: a mode added to kModes, or an option added to ValueOf or Take,
// shows up in the help only when it is written here too.
const char kUsage[] =
    "usage: orlixmake [build|rebuild|compile FILE|check|commands [--compdb]|explain [FILE...]|\n"
    "                  clean] [-C DIR] [-p PROJECT|WORKSPACE] [-c CONFIG] [-j N] [-k N]\n"
    "                 [-d explain] [-B DIR] [--launcher CMD] [-v] [--version]\n"
    "                 [NAME=VALUE...] [PROJECT...]\n"
    "\n"
    "  build          compile what is out of date, then link if anything changed (the default)\n"
    "  rebuild        compile everything, then link\n"
    "  compile FILE   compile the File whose RelativePath is FILE (PROJECT:FILE in a\n"
    "                 workspace where two projects have a File of that path)\n"
    "  check          list the files, steps and links that are out of date; exit 1\n"
    "                 when any is\n"
    "  commands       print every command a full build would run, running none;\n"
    "                 --compdb also writes compile_commands.json beside the project\n"
    "                 (in the build directory with -B or BuildDir)\n"
    "  explain        say why each File (or each FILE) would be compiled\n"
    "  clean          remove what the configuration's builds made, as their log records\n"
    "\n"
    "  -C DIR         change to DIR first\n"
    "  -p PROJECT     the project or workspace file (default: the one .oxw file in the\n"
    "                 directory, else its one .oxp file)\n"
    "  -c CONFIG      the configuration (default: the project's first)\n"
    "  -B DIR         build in DIR: every configuration's directory and orlixmake's own\n"
    "                 files go there, the sources stay where they are\n"
    "  -j N           run N tools at once (default: one per processor)\n"
    "  -k N           stop after N tools failed; 0 never stops (default: 1)\n"
    "  -d explain     say why each File is compiled while building\n"
    "  --launcher CMD put CMD in front of every C and C++ compile (ccache, distcc)\n"
    "  -v             show every command, and every note of the include scan\n"
    "  --version      print the versions of orlixmake and of its library\n"
    "  NAME=VALUE     the variable NAME has VALUE in this run, as make takes it\n"
    "  PROJECT        work on this project of the workspace and those it depends on\n"
    "\n"
    "exit codes: 0 done; 1 a tool failed, check found files out of date, or orlixmake\n"
    "itself failed (it says why); 2 a bad argument or project file; 128 + N ended by\n"
    "signal N (130: Ctrl-C)\n";

// Takes a whole decimal number from 0 to 1000000, which fits an int; otherwise *count keeps its
// value. errno is cleared first because strtol sets it on overflow but never resets it. An empty
// text leaves end at its start, and "8x" leaves end at the 'x', so both are refused.
bool ParseCount(const std::string& text, int* count) {
  char* end = nullptr;
  errno = 0;
  long n = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != '\0' || n < 0 || n > 1000000) return false;
  *count = static_cast<int>(n);
  return true;
}

// The mode that word names; false when it names none.
bool ModeNamed(const std::string& word, Mode* mode) {
  static const struct {
    const char* word;
    Mode mode;
  } kModes[] = {{"build", Mode::kBuild},       {"rebuild", Mode::kRebuild}, {"check", Mode::kCheck},
                {"commands", Mode::kCommands}, {"explain", Mode::kExplain}, {"clean", Mode::kClean},
                {"compile", Mode::kCompile}};
  for (const auto& m : kModes) {
    if (word == m.word) {
      *mode = m.mode;
      return true;
    }
  }
  // *mode stays untouched here, which Take relies on: it passes the options' own mode for words
  // that may turn out to be projects or Files.
  return false;
}

// The option's string, when arg is one that takes a value.
std::string* ValueOf(const std::string& arg, Options* options) {
  if (arg == "-C") return &options->directory;
  if (arg == "-p") return &options->projectPath;
  if (arg == "-c") return &options->configuration;
  if (arg == "-B") return &options->buildDir;
  if (arg == "--launcher") {
    // Noted apart from the string, so that an empty launcher can be told from none given.
    options->launcherGiven = true;
    return &options->launcher;
  }
  return nullptr;
}

// Reads the arguments one by one.
class Parser {
 public:
  Parser(const std::vector<std::string>& arguments, Options* options, std::string* error)
      : args_(arguments), options_(options), error_(error) {}

  Request Run() {
    // Take moves i_ too, so a word used as a value is not looked at again: in "-C --help" the
    // directory is "--help", and no help is shown.
    for (i_ = 0; i_ < args_.size(); ++i_) {
      const std::string& arg = args_[i_];
      if (arg == "--help" || arg == "-h") return Request::kHelp;
      if (arg == "--version") return Request::kVersion;
      if (!Take(arg)) return Request::kBad;
    }
    // Checked after the last argument, since --compdb may stand before the word that sets the
    // mode. Fail returns false, so its negation holds whenever the mode is wrong, and the message
    // is set on the way.
    if (options_->compileDatabase && options_->mode != Mode::kCommands &&
        !Fail("--compdb goes with commands"))
      return Request::kBad;
    return Request::kRun;
  }

 private:
  bool HasValue() const { return i_ + 1 < args_.size(); }
  // Whether the mode works on projects that the words name: compile and
  // explain take Files instead.
  bool TakesProjects() const {
    return options_->mode != Mode::kCompile && options_->mode != Mode::kExplain;
  }

  // One argument, and the value it takes; false, with error set, for a
  // mistake.
  bool Take(const std::string& arg) {
    std::string variable, text;
    Mode ignored;
    if (arg == "-v") {
      options_->verbose = true;
    } else if (arg == "--compdb") {
      options_->compileDatabase = true;
    } else if (std::string* value = ValueOf(arg, options_)) {
      // The next argument is the value whatever it looks like, even with a leading '-'. An option
      // given twice keeps its last value, while variables, Files and projects add up.
      if (!HasValue()) return Fail(arg + " needs a value");
      *value = args_[++i_];
    } else if (arg.compare(0, 2, "-j") == 0 || arg.compare(0, 2, "-k") == 0) {
      return TakeCount(arg);
    } else if (arg == "-d") {
      if (!HasValue() || args_[i_ + 1] != "explain") return Fail("-d takes explain");
      options_->explain = true;
      ++i_;
    } else if (!modeGiven_ && ModeNamed(arg, &options_->mode)) {
      modeGiven_ = true;
      if (options_->mode != Mode::kCompile) return true;
      if (!HasValue()) return Fail("compile needs the File's RelativePath");
      // Taken here, as compile lets no later plain word through: in "compile a.c b.c" the second
      // name is an unexpected argument.
      options_->files.push_back(args_[++i_]);
    } else if (arg[0] != '-' && ParseAssignment(arg, &variable, &text)) {
      // What orlixmake fills in is its own: a value given here would make
      // the tools read another source or write another object.
      if (Variables::IsReserved(variable))
        return Fail("$(" + variable + ") is filled in by orlixmake; " + arg +
                    " cannot give it a value");
      options_->variables.emplace_back(variable, text);
    } else if (modeGiven_ && options_->mode == Mode::kExplain && arg[0] != '-') {
      options_->files.push_back(arg);
    } else if (TakesProjects() && arg[0] != '-' && arg.find('=') == std::string::npos &&
               !ModeNamed(arg, &ignored)) {
      options_->projects.push_back(arg);
    } else {
      return Fail("unexpected argument '" + arg + "'");
    }
    return true;
  }

  // -j N or -k N, or -jN as make and ninja take it.
  bool TakeCount(const std::string& arg) {
    const std::string option = arg.substr(0, 2);
    // "-j8" gives "8" and leaves i_ alone; "-j 8" steps i_ onto the "8". A "-j" at the end gives
    // an empty text, which ParseCount refuses.
    const std::string value = arg.size() > 2 ? arg.substr(2) : (HasValue() ? args_[++i_] : "");
    int count = 0;
    if (!ParseCount(value, &count)) return Fail(option + " needs a number");
    // Zero is refused for -j alone; for -k it means no limit.
    if (option == "-j" && count == 0) return Fail("-j needs at least 1");
    (option == "-j" ? options_->jobs : options_->failureLimit) = count;
    return true;
  }

  // Returns false in every case, so that a caller can set the message and give up in one
  // statement.
  bool Fail(const std::string& problem) {
    *error_ = problem;
    return false;
  }

  // A reference to the caller's vector, which has to outlive the parser.
  const std::vector<std::string>& args_;
  Options* options_;
  std::string* error_;
  size_t i_ = 0;
  // Needed beside options_->mode, which has a value before any mode word is read and so cannot
  // tell whether one was given.
  bool modeGiven_ = false;
};

}  // namespace

// On kBad, *error holds the bare problem; main puts the program's name in front and the usage
// after it.
Request ParseArguments(const std::vector<std::string>& arguments, Options* options,
                       std::string* error) {
  return Parser(arguments, options, error).Run();
}

const char* Usage() { return kUsage; }

}  // namespace orlix
