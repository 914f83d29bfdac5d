// The variables of a project file: <Variable Name="CFLAGS" Value="-O2"/> at
// the project's level and in a configuration, values given for one run
// (orlixmake CFLAGS=-O0) and the environment's ($(env:HOME)).
#ifndef ORLIXMAKE_HOST_VARIABLES_H_
#define ORLIXMAKE_HOST_VARIABLES_H_

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/placeholders.h"

namespace orlix {

// The most text one expansion may give: past it, values that refer to
// each other twice at every level would take the machine's memory.
constexpr size_t kMaxExpansion = 16 << 20;

class Variables {
 public:
  // Reads the environment variable name; false when it is not set.
  using Environment = std::function<bool(const std::string& name, std::string* value)>;

  // Variables that read the process's environment, or environment.
  Variables();
  explicit Variables(Environment environment);

  // Whether name is one orlixmake fills in itself (Source, Config, CParam,
  // BuildDir, ...), which no variable may take.
  static bool IsReserved(const std::string& name);

  // Defines name as text of the project file, replacing an earlier
  // definition: parameter text, used as it is written, its own $(NAME)s
  // expanded where it is used.
  void Define(const std::string& name, const std::string& text);
  // Gives name a value for this run, which wins over every definition: the
  // value's words, as the shell splits them, each put where it is used as
  // one word quoted for its place, so that no value runs as a command.
  // A value that leaves a quote open is refused where it is used.
  void Override(const std::string& name, const std::string& value);
  // Gives name a value orlixmake knows (the build directory): one word,
  // quoted for its place; it wins over every definition.
  void Fix(const std::string& name, const std::string& value);

  // text with every $(NAME) of a variable and every $(env:NAME) replaced
  // (an unset one is empty); the placeholders filled in later ($(Source),
  // ...) stand as they are. used, when given, gets the names of the
  // variables whose values went in. False, with error set, for an unknown
  // name (with the nearest known one), a cycle (its chain), a value that
  // cannot stand where it is used, a value of the run or the environment
  // whose quotes do not close, or more than kMaxExpansion.
  bool Expand(const std::string& text, std::string* expanded, std::string* error,
              std::set<std::string>* used = nullptr) const;

  // The names of the variables defined or given, in order.
  std::vector<std::string> Names() const;
  // The environment variables read while unset, each once, for -v.
  const std::vector<std::string>& unsetEnvironment() const { return unset_; }

 private:
  enum class Kind {
    kText,   // project text, used as written
    kWords,  // this run's: words, each quoted for its place
    kWord,   // orlixmake's own: one word, quoted for its place
  };
  struct Value {
    std::string text;
    Kind kind = Kind::kText;
  };
  bool ExpandIn(const std::string& text, std::vector<std::string>* chain, std::string* expanded,
                std::string* error, std::set<std::string>* used) const;
  bool Fill(const std::string& name, Quoting quoting, std::vector<std::string>* chain,
            std::string* out, std::string* error, std::set<std::string>* used) const;
  // Project text, expanded once and kept.
  bool FillText(const std::string& name, std::vector<std::string>* chain, std::string* out,
                std::string* error, std::set<std::string>* used) const;
  bool ReadEnvironment(const std::string& name, std::string* value) const;

  Environment environment_;
  std::map<std::string, Value> values_;
  struct Expansion {
    std::string text;
    std::set<std::string> used;  // the variables it took in, itself aside
  };
  // Each defined variable's expansion, found once.
  mutable std::map<std::string, Expansion> expanded_;
  mutable std::vector<std::string> unset_;
};

// Splits "NAME=VALUE" as make takes a variable on its command line; false
// when text is no such assignment (no "=", or a name that is not one).
bool ParseAssignment(const std::string& text, std::string* name, std::string* value);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_VARIABLES_H_
