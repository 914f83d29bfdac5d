// The files a command's compiles may read, as the compiler finds them: each
// include resolved along the search path of one command (once per build,
// shared by every source that asks), each file's directives read once, and
// the macros every compile of the command starts with.
#ifndef ORLIXMAKE_DEPEND_INCLUDE_GRAPH_H_
#define ORLIXMAKE_DEPEND_INCLUDE_GRAPH_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "depend/condition.h"
#include "depend/source_line.h"
#include "platform/os.h"

namespace orlix {

class Snapshot;

// What the compiler defines before it reads anything (-dM -E): each name
// (with its parameters, for a function-like macro) and its replacement.
struct PredefinedMacros {
  std::vector<std::pair<std::string, std::string>> defines;
  // One number for the whole list, to tell lists apart.
  uint64_t fingerprint = 0;
};

// The state of each macro a list defines, by name.
using MacroStates = std::unordered_map<std::string, MacroState>;

// The states a compile starts in from the compiler's macros alone.
MacroStates ParseStates(const PredefinedMacros& predefined);

// Where a compile looks for headers, its directories named as this process
// opens them (the driver turns the command's own into these), and the
// macros it starts with.
struct IncludeSearch {
  std::string toolDirectory;         // where the compiler runs; "" for here
  std::vector<std::string> quote;    // -iquote
  std::vector<std::string> bracket;  // -I
  std::vector<std::string> system;   // -isystem
  std::vector<std::string> after;    // -idirafter
  std::vector<std::string> forced;   // -imacros, then -include, as the command names them
  // The command's -D and -U, in its order, as #define and #undef.
  std::vector<Directive> macros;
  // The compiler's own; null when they are not known.
  std::shared_ptr<const PredefinedMacros> predefined;
  // Whether the command that runs may define macros that macros does not:
  // the command is the one composed, which the host may rewrite before it
  // runs. A macro that neither the compiler, macros nor a file of the
  // compile has defined is then not known (MacroState::kUnlessGiven),
  // but for a header's include guard.
  bool commandMayDefine = false;

  // One text for one search, to tell searches apart.
  std::string Key() const;
};

// How a file was found.
enum class Origin : uint8_t {
  kSource,          // the File's own source
  kBesideIncluder,  // in the directory of the file that includes it
  kSearchPath,      // in a directory of the command (or named by it)
  kDependencyFile,  // listed by the compiler's dependency file
  kRecorded,        // one of the files the object was built from, as recorded
};

class IncludeGraph {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;
  struct Resolution;

  struct Node {
    std::string path;
    Origin origin;
    bool looked = false;  // whether kind and identity were asked for
    bool read = false;    // whether its directives were asked for
    bool opened = false;  // whether they could be read
    os::FileKind kind = os::FileKind::kMissing;
    os::FileIdentity identity;
    std::shared_ptr<const FileDirectives> directives;
    // Once read: the number of each directive's macro (kNone for none), and
    // of the guard's.
    std::vector<uint32_t> macros;
    uint32_t guard = kNone;
    // Where each include directive's name was found, once asked.
    std::vector<const Resolution*> resolvedAt;
    // The number of the input a record keeps for it, by RecordedInput's
    // kind, once one was kept: the same in every record of the build.
    uint32_t recorded[3] = {kNone, kNone, kNone};
  };

  // Where one name was found from one directory.
  struct Resolution {
    uint32_t found = kNone;  // kNone: an angled name found nowhere, the compiler's own
    Origin origin = Origin::kSearchPath;
    bool exists = false;  // whether found is a file (a quoted name found nowhere is not)
    // The places in the command's search directories looked at before
    // found, where nothing an include can read was: a file made at one of
    // them would be read instead.
    std::vector<uint32_t> absent;
    // Looked at first and not found there (kNone when it was found there, or
    // not looked at): beside the includer (for an angled name only when no
    // search directory has it: the compiler does not look there, but it is
    // followed when it is there), or for a forced include where the
    // compiler runs.
    uint32_t beside = kNone;
    // The last scan that relied on it (see BeginScan).
    mutable uint32_t scanned = 0;
  };

  IncludeGraph(Snapshot& snapshot, const IncludeSearch& search);
  IncludeGraph(const IncludeGraph&) = delete;
  IncludeGraph& operator=(const IncludeGraph&) = delete;

  Snapshot& snapshot() { return snapshot_; }
  const IncludeSearch& search() const { return search_; }
  // A number for the search, to tell searches apart.
  uint64_t searchHash() const { return searchHash_; }
  // Macros by number, so that a scan looks them up without hashing their
  // names: the number of name, made when it is new.
  uint32_t MacroId(const std::string& name);
  size_t macroCount() const { return startById_.size(); }
  // The state of a macro when a compile of the search starts: the
  // compiler's macros, then the command's; a name neither defines is
  // undefined, or not known when it may be one of the compiler's own and
  // those are not known, or when the command may define it. The reference
  // stays valid as the graph grows.
  const MacroState& StartMacro(uint32_t id) const { return startById_[id]; }

  // The node of a File's source (the path the decision opens).
  uint32_t SourceNode(const std::string& sourcePath);
  // Where the forced includes are found, in the order the compiler reads
  // them, before the source.
  const std::vector<const Resolution*>& Forced();
  // Where name, included as kind from the file of node includer, is found.
  const Resolution& Resolve(int32_t kind, const std::string& name, uint32_t includer);
  // The same for the include directive at index of includer's directives,
  // kept with it.
  const Resolution& ResolveAt(uint32_t includer, size_t index);

  // Marks for one scan at a time, so that it keeps no sets of its own: a
  // number for the scan, then whether it marks node (or a resolution) for
  // the first time in that scan. kinds (below kMarkKinds) tell marks of one
  // node apart; Unmark takes a mark away again within the scan.
  static constexpr uint32_t kMarkKinds = 3;
  uint32_t BeginScan() { return ++scans_; }
  bool FirstMark(uint32_t node, uint32_t kind);
  bool Marked(uint32_t node, uint32_t kind) const {
    const size_t at = kMarkKinds * static_cast<size_t>(node) + kind;
    return at < marks_.size() && marks_[at] == scans_;
  }
  void Unmark(uint32_t node, uint32_t kind) {
    const size_t at = kMarkKinds * static_cast<size_t>(node) + kind;
    if (at < marks_.size()) marks_[at] = 0;
  }
  bool FirstMark(const Resolution& r) const {
    if (r.scanned == scans_) return false;
    r.scanned = scans_;
    return true;
  }

  // The node at index, its directives read (at most once per build).
  const Node& Read(uint32_t index);
  // The node at index, looked at (its kind and identity).
  const Node& Looked(uint32_t index);
  // The number a record keeps for the node as an input of kind.
  uint32_t& RecordedAs(uint32_t index, uint8_t kind) { return nodes_[index].recorded[kind]; }
  const Node& node(uint32_t index) const { return nodes_[index]; }
  size_t size() const { return nodes_.size(); }

 private:
  // The node for path, made when it is new.
  uint32_t NodeFor(const std::string& path, Origin origin);
  bool Includable(uint32_t index);
  // The first of dirs where name is a file, or kNone; the places that were
  // not are added to absent.
  uint32_t FindIn(const std::vector<std::string>& dirs, const std::string& name,
                  std::vector<uint32_t>* absent);

  Snapshot& snapshot_;
  const IncludeSearch search_;
  uint64_t searchHash_;
  // The state a compile starts name in; null for a name neither the
  // compiler's macros nor the command's name. Read when a file is first
  // scanned: a no-op decision of unchanged files never needs them.
  const MacroState* Starting(const std::string& name);
  // The command's -D and -U, which come after the compiler's macros.
  bool commandRead_ = false;
  MacroStates command_;
  std::unordered_map<std::string, uint32_t> macroIds_;
  std::deque<MacroState> startById_;
  // Resolutions made, by the includer's directory, the kind and the name.
  std::unordered_map<std::string, Resolution> resolved_;
  bool forcedResolved_ = false;
  std::vector<Resolution> forcedResolutions_;
  std::vector<const Resolution*> forced_;
  std::vector<Node> nodes_;
  std::unordered_map<std::string, uint32_t> byPath_;
  uint32_t scans_ = 0;
  std::vector<uint32_t> marks_;  // by node and kind: the last scan that marked it
};

// A 64-bit hash of text, the same in every process.
uint64_t HashText(const std::string& text, uint64_t seed = 14695981039346656037ull);

}  // namespace orlix

#endif  // ORLIXMAKE_DEPEND_INCLUDE_GRAPH_H_
