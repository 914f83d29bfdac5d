// Which files include which, as the compiler finds them: each include
// resolved along the search path of one command, each file's includes
// resolved once per build and shared by every source that reaches it.
#ifndef ORLIXMAKE_DEPEND_INCLUDE_GRAPH_H_
#define ORLIXMAKE_DEPEND_INCLUDE_GRAPH_H_

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "depend/source_line.h"
#include "platform/os.h"

namespace orlix {

class Snapshot;

// Where a compile looks for headers, its directories named as this process
// opens them (the driver turns the command's own into these).
struct IncludeSearch {
  std::string toolDirectory;         // where the compiler runs; "" for here
  std::vector<std::string> quote;    // -iquote
  std::vector<std::string> bracket;  // -I
  std::vector<std::string> system;   // -isystem
  std::vector<std::string> after;    // -idirafter
  std::vector<std::string> forced;   // -include and -imacros, as the command names them
  std::vector<std::pair<std::string, std::string>> macros;  // -D NAME=VALUE

  // One text for one search, to tell searches apart.
  std::string Key() const;
};

// How a file was found.
enum class Origin : uint8_t {
  kSource,          // the File's own source
  kBesideIncluder,  // in the directory of the file that includes it
  kSearchPath,      // in a directory of the command (or named by it)
  kDependencyFile,  // listed by the compiler's dependency file
};

class IncludeGraph {
 public:
  struct Node {
    std::string path;
    std::string includer;  // the first file found to include it; "" for a root
    Origin origin;
    bool expanded = false;
    bool opened = false;    // whether its directives could be read
    os::FileTime time = 0;  // its modification time, once opened
    std::vector<uint32_t> children;
  };

  IncludeGraph(Snapshot& snapshot, const IncludeSearch& search);
  IncludeGraph(const IncludeGraph&) = delete;

  // Visits each node reached from the roots once, depth first: the node,
  // then what it includes, in order. One walk at a time per graph: its
  // marks are the graph's own, so a walk costs what it reaches.
  class Walk {
   public:
    Walk(IncludeGraph& graph, const std::vector<uint32_t>& roots);
    // The next node not yet visited; false when there is none.
    bool Next(uint32_t* index);
    // Visits children next, in their order.
    void Push(const std::vector<uint32_t>& children);

   private:
    IncludeGraph& graph_;
    std::vector<uint32_t>& pending_;
  };
  IncludeGraph& operator=(const IncludeGraph&) = delete;

  // The node of a File's source, and the forced includes its compile reads
  // first; the source path is the one the decision opens.
  std::vector<uint32_t> Roots(const std::string& sourcePath);

  // The node at index with its includes resolved (read at most once per
  // build).
  const Node& Expanded(uint32_t index);
  size_t size() const { return nodes_.size(); }

 private:
  // The node for path, made when it is new.
  uint32_t NodeFor(const std::string& path, Origin origin, const std::string& includer);
  // What an include through macro stands for: the file's own earlier
  // definition, else the command's; false when neither names a header.
  bool ExpandMacro(const std::string& macro,
                   const std::unordered_map<std::string, IncludeDirective>& defined,
                   IncludeDirective* include) const;
  // Where an include is found from the file at includer; "" for an angled
  // name found nowhere, which is the compiler's own.
  std::pair<std::string, Origin> Resolve(int32_t kind, const std::string& name,
                                         const std::string& includer);
  // The first of dirs where name is a file, or "".
  std::string FindIn(const std::vector<std::string>& dirs, const std::string& name);

  Snapshot& snapshot_;
  const IncludeSearch search_;
  // The command's macros that stand for a header.
  std::unordered_map<std::string, IncludeDirective> commandMacros_;
  // Resolutions made, by the includer's directory, the kind and the name.
  std::unordered_map<std::string, std::pair<std::string, Origin>> resolved_;
  std::vector<Node> nodes_;
  std::unordered_map<std::string, uint32_t> byPath_;
  // For walks: the walk that last visited each node, and what waits.
  std::vector<uint32_t> visited_;
  uint32_t walks_ = 0;
  std::vector<uint32_t> pending_;
};

}  // namespace orlix

#endif  // ORLIXMAKE_DEPEND_INCLUDE_GRAPH_H_
