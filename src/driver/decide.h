// The out-of-date decision for the Files of the project: what depend
// decides, given the paths and the search path that the driver reads out of
// the document and the composed command.
#ifndef ORLIXMAKE_DRIVER_DECIDE_H_
#define ORLIXMAKE_DRIVER_DECIDE_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "depend/out_of_date.h"
#include "commands/search_options.h"
#include "depend/snapshot.h"
#include "driver/context.h"
#include "orlixmake/abi.h"

namespace orlix {

class Decider : public RanSearches {
 public:
  // Decisions over snapshot, for the project and tools of context; relative
  // paths resolve against directory, "" for the current directory as it is
  // now (a relative directory is taken from there). Paths are named from
  // the current directory either way, so that a file that several
  // projects reach has one name in the snapshot.
  Decider(const DriverContext& context, Snapshot& snapshot,
          const std::string& directory = std::string());

  // 1 when node is a File (any letter case) of FileType 1, 2 or 3 whose
  // object, the configuration's directory then its "Output", must be
  // compiled: it is what a failed tool left and could not be removed (see
  // UntrustedOutputs), or DecideFile says so; the search path is read from the command
  // that a build composes for it, the macros (where its record no longer
  // holds and its includes are walked again) from the command that last
  // compiled it (see Compiled). 1 for the project root ("OrlixProject",
  // any letter case) without looking at any file. 0 otherwise, and for a
  // null argument. reason, when given, receives why. composed: the command
  // a build composed for node, when the caller has it; null: composed here.
  // The compiler's dependency file is read when the command asks for one,
  // or the host's hooks say that its final command does.
  int32_t IsOutOfDate(const char* configuration, const ProjectNode* node, Reason* reason = nullptr,
                      const String* composed = nullptr);

  // IsOutOfDate in two parts, so that what reads no file can be done while
  // a look ahead takes the files: the query of a compiled File (its paths
  // and search, read out of the document and composed, the command a build
  // composed for it), false for any other node; then the answer for query.
  bool QueryOf(const char* configuration, const ProjectNode* node, const String* composed,
               FileQuery* query);
  int32_t Decide(const FileQuery& query, Reason* reason);

  // Starts looking at what the records of this directory's objects were
  // built from, before the first decision (see Snapshot::LookAhead).
  void LookAhead() { snapshot_.LookAhead(here_); }

  // Records what node's object was built from, after its compile by the
  // command ran succeeded (see RecordCompile); nothing for a node that is
  // no compiled File. Whether a record was kept.
  bool Compiled(const char* configuration, const ProjectNode* node, const std::string& ran);
  // Takes node's object into the record Compiled kept, as it is once the
  // host has heard of the compile (see RecordReportedObject).
  void Reported(const char* configuration, const ProjectNode* node);

  IncludeGraph& GraphOf(const FileQuery& query, std::string_view options) override;

  // The object of a File in configuration, as the decision names it: the
  // configuration's directory, then "Output".
  static std::string ObjectPath(const char* configuration, const ProjectNode* file);
  // The same, inside the directory this decider resolves against.
  std::string ObjectOf(const char* configuration, const ProjectNode* file) const;

 private:
  // The search of a composed command for a source of one language, and its
  // graph, read once per distinct pair.
  struct Search {
    IncludeSearch search;
    IncludeGraph* graph;
    bool writesDependencyFile;
    std::string dependencyFile;  // named by the command, as this process names it; "" for none
  };
  const Search& SearchOf(const std::string& command, const std::string& sourcePath);
  // Sets the macros of search (forced includes, -D and -U, the compiler's
  // own) from options, for a compile of sourcePath.
  void SetMacros(const SearchOptions& options, const std::string& sourcePath,
                 IncludeSearch* search);
  // Whether the object is one that a failed tool left and that could not
  // be removed.
  bool Untrusted(const std::string& object);
  // A directory of a command, as this process names it.
  std::string FromToolDirectory(const std::string& dir) const;
  // A path of the document, as this process names it.
  std::string FromProjectDirectory(const std::string& path) const;

  const DriverContext& context_;
  Snapshot& snapshot_;
  std::string here_;           // the current directory
  std::string project_;        // where the document's paths resolve, named from here; "" for here
  std::string toolDirectory_;  // ProjectDir, as this process names it
  std::unordered_map<std::string, Search> searches_;
  // The graphs of the commands that ran, by the search of the command
  // composed and their macro options.
  std::map<std::pair<const IncludeSearch*, std::string>, IncludeGraph*> ran_;
  // The search looked up last, by its command and language.
  const Search& Remember(const std::string& command, const std::string& language,
                         const Search& search);
  std::string lastCommand_;
  std::string lastLanguage_;
  const Search* last_ = nullptr;
};

// reason as the boundary tells it; its path points into reason.
OrlixReason ReasonForHost(const Reason& reason);

}  // namespace orlix

#endif  // ORLIXMAKE_DRIVER_DECIDE_H_
