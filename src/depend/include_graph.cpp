#include "depend/include_graph.h"

#include "depend/paths.h"
#include "depend/snapshot.h"

namespace orlix {

std::string IncludeSearch::Key() const {
  std::string key = toolDirectory;
  for (const auto* list : {&quote, &bracket, &system, &after, &forced}) {
    key += '\1';
    for (const std::string& item : *list) key += item + '\0';
  }
  key += '\1';
  for (const auto& macro : macros) key += macro.first + '=' + macro.second + '\0';
  return key;
}

IncludeGraph::IncludeGraph(Snapshot& snapshot, const IncludeSearch& search)
    : snapshot_(snapshot), search_(search) {
  for (const auto& macro : search.macros) {
    MacroDefinition definition;
    if (ParseDefineLine("#define " + macro.first + " " + macro.second, &definition)) {
      commandMacros_[macro.first] = definition.include;
    } else {
      commandMacros_.erase(macro.first);  // the last definition counts
    }
  }
}

uint32_t IncludeGraph::NodeFor(const std::string& path, Origin origin,
                               const std::string& includer) {
  auto found = byPath_.find(path);
  if (found != byPath_.end()) return found->second;
  uint32_t index = static_cast<uint32_t>(nodes_.size());
  Node node;
  node.path = path;
  node.includer = includer;
  node.origin = origin;
  nodes_.push_back(std::move(node));
  byPath_.emplace(path, index);
  return index;
}

std::vector<uint32_t> IncludeGraph::Roots(const std::string& sourcePath) {
  std::vector<uint32_t> roots;
  const std::string source = NormalizePath(sourcePath);
  // The compiler reads the forced includes first, found from where it runs
  // and then along the quoted search path.
  for (const std::string& name : search_.forced) {
    std::string path = NormalizePath(JoinPath(search_.toolDirectory, name));
    if (!snapshot_.IsIncludable(path)) {
      for (const auto* dirs : {&search_.quote, &search_.bracket, &search_.system, &search_.after}) {
        std::string found = FindIn(*dirs, name);
        if (!found.empty()) {
          path = found;
          break;
        }
      }
    }
    roots.push_back(NodeFor(path, Origin::kSearchPath, source));
  }
  roots.push_back(NodeFor(source, Origin::kSource, ""));
  return roots;
}

std::string IncludeGraph::FindIn(const std::vector<std::string>& dirs, const std::string& name) {
  for (const std::string& dir : dirs) {
    std::string candidate = NormalizePath(JoinPath(dir, name));
    if (snapshot_.IsIncludable(candidate)) return candidate;
  }
  return std::string();
}

std::pair<std::string, Origin> IncludeGraph::Resolve(int32_t kind, const std::string& name,
                                                     const std::string& includer) {
  const std::string beside = DirectoryOf(includer);
  std::string key = beside;
  key += static_cast<char>('0' + kind);
  key += name;
  auto known = resolved_.find(key);
  if (known != resolved_.end()) return known->second;

  std::pair<std::string, Origin> result;
  const std::string besidePath = NormalizePath(JoinPath(beside, name));
  if (os::IsAbsolutePath(name)) {
    result = {NormalizePath(name), Origin::kSearchPath};
  } else if (kind == kQuoted && snapshot_.IsIncludable(besidePath)) {
    result = {besidePath, Origin::kBesideIncluder};
  } else {
    std::string found;
    if (kind == kQuoted) found = FindIn(search_.quote, name);
    for (const auto* dirs : {&search_.bracket, &search_.system, &search_.after}) {
      if (found.empty()) found = FindIn(*dirs, name);
    }
    if (!found.empty()) {
      result = {found, Origin::kSearchPath};
    } else if (kind == kQuoted || snapshot_.IsIncludable(besidePath)) {
      // A quoted name found nowhere is looked for beside its includer, and
      // reported there. An angled one is followed beside it too when it is
      // there, as a project without search options always was.
      result = {besidePath, Origin::kBesideIncluder};
    }
    // Else an angled name found nowhere: a header of the compiler's own.
  }
  resolved_.emplace(std::move(key), result);
  return result;
}

bool IncludeGraph::ExpandMacro(const std::string& macro,
                               const std::unordered_map<std::string, IncludeDirective>& defined,
                               IncludeDirective* include) const {
  auto own = defined.find(macro);
  if (own != defined.end()) {
    *include = own->second;
    return true;
  }
  auto given = commandMacros_.find(macro);
  if (given == commandMacros_.end()) return false;
  *include = given->second;
  return true;
}

IncludeGraph::Walk::Walk(IncludeGraph& graph, const std::vector<uint32_t>& roots)
    : graph_(graph), pending_(graph.pending_) {
  ++graph_.walks_;
  pending_.assign(roots.rbegin(), roots.rend());
}

bool IncludeGraph::Walk::Next(uint32_t* index) {
  std::vector<uint32_t>& visited = graph_.visited_;
  while (!pending_.empty()) {
    const uint32_t next = pending_.back();
    pending_.pop_back();
    if (next >= visited.size()) visited.resize(graph_.nodes_.size(), 0);
    if (visited[next] == graph_.walks_) continue;
    visited[next] = graph_.walks_;
    *index = next;
    return true;
  }
  return false;
}

void IncludeGraph::Walk::Push(const std::vector<uint32_t>& children) {
  pending_.insert(pending_.end(), children.rbegin(), children.rend());
}

const IncludeGraph::Node& IncludeGraph::Expanded(uint32_t index) {
  if (nodes_[index].expanded) return nodes_[index];
  nodes_[index].expanded = true;
  const std::string path = nodes_[index].path;
  std::shared_ptr<const DirectiveList> directives =
      snapshot_.Directives(path, nodes_[index].includer);
  if (directives == nullptr) return nodes_[index];

  os::FileIdentity identity;
  snapshot_.Stat(path, &identity);
  snapshot_.CheckClock(path, identity.modified);
  std::unordered_map<std::string, IncludeDirective> defined;
  std::vector<uint32_t> children;
  for (const Directive& d : *directives) {
    if (d.define) {
      defined[d.macro] = d.include;
      continue;
    }
    IncludeDirective include = d.include;
    if (include.kind == kMacro &&
        (!IsIdentifier(include.name) || !ExpandMacro(include.name, defined, &include))) {
      snapshot_.Report(
          {DependencyMessage::kMacro, path, d.include.name, static_cast<int32_t>(d.line)});
      continue;
    }
    std::pair<std::string, Origin> found = Resolve(include.kind, include.name, path);
    if (found.first.empty()) continue;
    uint32_t child = NodeFor(found.first, found.second, path);
    if (child != index) children.push_back(child);
  }
  Node& node = nodes_[index];
  node.opened = true;
  node.time = identity.modified;
  node.children = std::move(children);
  return node;
}

}  // namespace orlix
