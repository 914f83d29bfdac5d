// The macros a gcc-like compiler defines before it reads a source, asked of
// the compiler itself (-dM -E on an empty input, with the command's options
// that change them). Asking is no build step: no hook hears of it, and it
// runs windowless, with empty input, bounded in time and output, like any
// tool; a compiler that cannot be asked gives none.
#ifndef ORLIXMAKE_DEPEND_PREDEFINED_MACROS_H_
#define ORLIXMAKE_DEPEND_PREDEFINED_MACROS_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "depend/include_graph.h"
#include "depend/paths.h"

namespace orlix {

class CSingleCmder;

// The language the compiler takes the source in, as -x names it: the
// command's own -x, else what the source's suffix says. "" for a source
// that is not preprocessed (.s, .i) or that the compiler does not compile.
std::string PreprocessedLanguage(const std::string& language, const std::string& sourcePath);

// The command line that asks compiler for its macros.
std::string PredefinedQuery(const std::string& compiler, const std::vector<std::string>& options,
                            const std::string& language);

// The macros of -dM output; false when any line is not "#define NAME ..."
// of a well-formed name, so that hostile output gives none at all.
bool ParsePredefined(const std::string& output, PredefinedMacros* macros);

// Runs a query and gives its output.
class MacroQuery {
 public:
  virtual ~MacroQuery() = default;
  // False when the command could not run, failed, ran out of time or said
  // too much, or when abort was set meanwhile.
  virtual bool Ask(const std::string& commandLine, const std::string& workingDirectory,
                   const std::atomic<int32_t>* abort, std::string* output) = 0;
};

// Runs queries as the runner runs tools.
class RunnerQuery : public MacroQuery {
 public:
  static constexpr uint32_t kDefaultTimeoutMilliseconds = 5000;
  static constexpr size_t kDefaultOutputLimit = size_t{1} << 20;
  explicit RunnerQuery(uint32_t timeoutMilliseconds = kDefaultTimeoutMilliseconds,
                       size_t outputLimit = kDefaultOutputLimit);
  ~RunnerQuery() override;

  bool Ask(const std::string& commandLine, const std::string& workingDirectory,
           const std::atomic<int32_t>* abort, std::string* output) override;

 private:
  uint32_t timeoutMilliseconds_;
  std::unique_ptr<CSingleCmder> runner_;
};

}  // namespace orlix

#endif  // ORLIXMAKE_DEPEND_PREDEFINED_MACROS_H_
