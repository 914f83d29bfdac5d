/*
 * Finds and remembers what a command's compiles may read, with every file known by its index in
 * nodes_. A path becomes a node through NodeFor, is looked at by Looked and has its directives
 * taken from the snapshot by Read; Resolve then turns an include's name into a further node. Each
 * of these steps stores its outcome, failures too, so asking again costs a lookup. Adding a node
 * may move the others, so an index outlives a growing graph but a Node reference does not.
 */
#include "depend/include_graph.h"

#include "depend/paths.h"
#include "depend/snapshot.h"

namespace orlix {

// FNV-1a: each byte is mixed in before the multiplication, and empty text gives back seed. The
// cast keeps the result the same where char is signed.
uint64_t HashText(const std::string& text, uint64_t seed) {
  uint64_t hash = seed;
  for (char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return hash;
}

std::string IncludeSearch::Key() const {
  std::string key = toolDirectory;
  // The NUL after each item and the \1 before each list keep boundaries in the key: directories
  // "a", "b" differ from "ab", and the same directory under quote differs from one under bracket.
  for (const auto* list : {&quote, &bracket, &system, &after, &forced}) {
    key += '\1';
    for (const std::string& item : *list) key += item + '\0';
  }
  key += '\1';
  // Order counts here: defining A and then undefining it ends in another state than the reverse,
  // so the two give different keys.
  for (const Directive& macro : macros)
    key += std::to_string(static_cast<int>(macro.kind)) + macro.macro + '=' + macro.text + '\0';
  key += '\1';
  if (predefined != nullptr) key += std::to_string(predefined->fingerprint);
  if (commandMayDefine) key += "\1?";
  return key;
}

namespace {

// Applies a definition or removal to the macros a compile starts with.
void Apply(const Directive& d, MacroStates* macros) {
  // A later directive for the same name replaces the kind and value of the earlier one, so
  // directives must be applied in the order the compiler sees them.
  MacroState& state = (*macros)[d.macro];
  state.kind = d.kind == DirectiveKind::kUndef            ? MacroState::kUndefined
               : d.kind == DirectiveKind::kDefineFunction ? MacroState::kFunction
                                                          : MacroState::kObject;
  state.value = d.text;
}

// Whether name could be one the compiler predefines, when its list is not
// known: reserved names, and the few old ones compilers still define.
bool MayBePredefined(const std::string& name) {
  static const char* const kOld[] = {"unix", "linux", "i386", "sun", "sparc", "mips", "vax"};
  // Accepts "__x" and "_WIN32", but not "_foo" or a lone "_".
  if (name.size() >= 2 && name[0] == '_' && (name[1] == '_' || (name[1] >= 'A' && name[1] <= 'Z')))
    return true;
  for (const char* old : kOld) {
    if (name == old) return true;
  }
  return false;
}

}  // namespace

MacroStates ParseStates(const PredefinedMacros& predefined) {
  MacroStates states;
  for (const auto& define : predefined.defines) {
    // The name and its parameters are joined back into a #define line, so that ParseDirective
    // tells function-like macros from object-like ones. An entry it does not accept is left out.
    Directive d;
    if (ParseDirective("#define " + define.first + " " + define.second, &d)) Apply(d, &states);
  }
  return states;
}

uint32_t IncludeGraph::MacroId(const std::string& name) {
  auto found = macroIds_.find(name);
  if (found != macroIds_.end()) return found->second;
  // The number is the index the state is about to get in startById_, so exactly one state must be
  // appended before the name is entered in macroIds_.
  const uint32_t id = static_cast<uint32_t>(startById_.size());
  if (const MacroState* start = Starting(name)) {
    startById_.push_back(*start);
  } else {
    startById_.emplace_back();
    // Tested before commandMayDefine, so a name that fits both is kUnknown rather than
    // kUnlessGiven.
    if (IsBuiltinMacro(name) || (search_.predefined == nullptr && MayBePredefined(name))) {
      startById_.back().kind = MacroState::kUnknown;
    } else if (search_.commandMayDefine) {
      startById_.back().kind = MacroState::kUnlessGiven;
    }
  }
  macroIds_.emplace(name, id);
  return id;
}

IncludeGraph::IncludeGraph(Snapshot& snapshot, const IncludeSearch& search)
    : snapshot_(snapshot), search_(search), searchHash_(HashText(search.Key())) {}

const MacroState* IncludeGraph::Starting(const std::string& name) {
  if (!commandRead_) {
    commandRead_ = true;
    for (const Directive& d : search_.macros) Apply(d, &command_);
  }
  // The command's entry wins over the compiler's. A -U leaves an entry of kind kUndefined, which
  // is returned as it is and so hides a predefined macro of that name.
  auto command = command_.find(name);
  if (command != command_.end()) return &command->second;
  if (search_.predefined == nullptr) return nullptr;
  // The searches of one compiler share its list, parsed once.
  const MacroStates& predefined = snapshot_.StatesOf(search_.predefined);
  auto start = predefined.find(name);
  return start != predefined.end() ? &start->second : nullptr;
}

// A mark is the number of the scan that set it, so marks of earlier scans lapse without clearing.
// Node 4 with kind 2 is at 3 * 4 + 2 = 14. BeginScan must have run first: until then scans_ is 0,
// as unset marks are, and everything would seem marked.
bool IncludeGraph::FirstMark(uint32_t node, uint32_t kind) {
  const size_t at = kMarkKinds * static_cast<size_t>(node) + kind;
  if (at >= marks_.size()) marks_.resize(kMarkKinds * nodes_.size(), 0);
  if (marks_[at] == scans_) return false;
  marks_[at] = scans_;
  return true;
}

uint32_t IncludeGraph::NodeFor(const std::string& path, Origin origin) {
  auto found = byPath_.find(path);
  // A path reached again keeps the origin it was first found with.
  if (found != byPath_.end()) return found->second;
  uint32_t index = static_cast<uint32_t>(nodes_.size());
  Node node;
  node.path = path;
  node.origin = origin;
  nodes_.push_back(std::move(node));
  byPath_.emplace(path, index);
  return index;
}

uint32_t IncludeGraph::SourceNode(const std::string& sourcePath) {
  return NodeFor(NormalizePath(sourcePath), Origin::kSource);
}

const IncludeGraph::Node& IncludeGraph::Looked(uint32_t index) {
  Node& node = nodes_[index];
  if (!node.looked) {
    node.looked = true;
    node.kind = snapshot_.Stat(node.path, &node.identity);
  }
  return node;
}

bool IncludeGraph::Includable(uint32_t index) {
  os::FileKind kind = Looked(index).kind;
  return kind != os::FileKind::kMissing && kind != os::FileKind::kDirectory;
}

const IncludeGraph::Node& IncludeGraph::Read(uint32_t index) {
  if (nodes_[index].read) return nodes_[index];
  Looked(index);
  Node& node = nodes_[index];
  // Set before the outcome is known, so a file whose directives could not be had is not tried
  // again; its opened stays false.
  node.read = true;
  std::shared_ptr<const FileDirectives> directives = snapshot_.Directives(node.path);
  if (directives != nullptr) {
    std::vector<uint32_t> macros;
    macros.reserve(directives->directives.size());
    // Directives without a macro get kNone rather than being skipped, so that macros and
    // directives share one index. MacroId adds no nodes, which keeps the reference node valid
    // here.
    for (const Directive& d : directives->directives)
      macros.push_back(d.macro.empty() ? kNone : MacroId(d.macro));
    node.guard = directives->guard.empty() ? kNone : MacroId(directives->guard);
    node.macros = std::move(macros);
    node.directives = std::move(directives);
    node.opened = true;
    snapshot_.CheckClock(node.path, node.identity.modified);
  }
  return node;
}

// With x.h only in the second of three directories, the first one's path goes to absent, the
// second is returned and the third is never looked at. A directory named x.h counts as absent too.
uint32_t IncludeGraph::FindIn(const std::vector<std::string>& dirs, const std::string& name,
                              std::vector<uint32_t>* absent) {
  for (const std::string& dir : dirs) {
    uint32_t candidate = NodeFor(NormalizePath(JoinPath(dir, name)), Origin::kSearchPath);
    if (Includable(candidate)) return candidate;
    absent->push_back(candidate);
  }
  return kNone;
}

const std::vector<const IncludeGraph::Resolution*>& IncludeGraph::Forced() {
  if (forcedResolved_) return forced_;
  forcedResolved_ = true;
  forcedResolutions_.reserve(search_.forced.size());
  // The compiler finds a forced include from where it runs, then along the
  // search path.
  for (const std::string& name : search_.forced) {
    Resolution r;
    const uint32_t here =
        NodeFor(NormalizePath(JoinPath(search_.toolDirectory, name)), Origin::kSearchPath);
    // Stays the answer when no directory has the name either; exists is then false.
    r.found = here;
    if (!Includable(here)) {
      r.beside = here;
      for (const auto* dirs : {&search_.quote, &search_.bracket, &search_.system, &search_.after}) {
        const uint32_t found = FindIn(*dirs, name, &r.absent);
        if (found != kNone) {
          r.found = found;
          break;
        }
      }
    }
    r.exists = Includable(r.found);
    forcedResolutions_.push_back(std::move(r));
  }
  // Pointers are taken only once the vector is complete, so none is left dangling by its growth.
  for (const Resolution& r : forcedResolutions_) forced_.push_back(&r);
  return forced_;
}

// The includer must have been read and opened, since its directives are used unchecked.
const IncludeGraph::Resolution& IncludeGraph::ResolveAt(uint32_t includer, size_t index) {
  if (nodes_[includer].resolvedAt.empty())
    nodes_[includer].resolvedAt.resize(nodes_[includer].directives->directives.size(), nullptr);
  const Resolution* known = nodes_[includer].resolvedAt[index];
  if (known != nullptr) return *known;
  // This reference points into the shared directives, not into the node, so it survives Resolve
  // adding nodes.
  const IncludeDirective& include = nodes_[includer].directives->directives[index].include;
  const Resolution* r = &Resolve(include.kind, include.name, includer);
  nodes_[includer].resolvedAt[index] = r;  // Resolve may have added nodes
  return *r;
}

const IncludeGraph::Resolution& IncludeGraph::Resolve(int32_t kind, const std::string& name,
                                                      uint32_t includer) {
  // The directory, not the file, goes into the key: files side by side share their resolutions. It
  // is a copy because NodeFor may move the nodes.
  const std::string beside = DirectoryOf(nodes_[includer].path);
  std::string key = beside;
  key += static_cast<char>('0' + kind);
  key += name;
  auto known = resolved_.find(key);
  if (known != resolved_.end()) return known->second;

  Resolution r;
  const uint32_t besideNode =
      NodeFor(NormalizePath(JoinPath(beside, name)), Origin::kBesideIncluder);
  if (os::IsAbsolutePath(name)) {
    r.found = NodeFor(NormalizePath(name), Origin::kSearchPath);
  } else if (kind == kQuoted && Includable(besideNode)) {
    r.found = besideNode;
    r.origin = Origin::kBesideIncluder;
  } else {
    // For "x.h" included from src/a.c and present only in the -I directory inc, beside is src/x.h,
    // absent holds the -iquote places tried, and found is inc/x.h.
    r.beside = besideNode;
    uint32_t found = kNone;
    if (kind == kQuoted) found = FindIn(search_.quote, name, &r.absent);
    for (const auto* dirs : {&search_.bracket, &search_.system, &search_.after}) {
      // Once found, later lists are skipped, so absent holds only places that come before found.
      if (found == kNone) found = FindIn(*dirs, name, &r.absent);
    }
    if (found != kNone) {
      r.found = found;
      // The compiler never looks beside the includer for an angled name:
      // what lies there, or is made there, changes nothing it reads.
      if (kind != kQuoted) r.beside = kNone;
    } else if (kind == kQuoted || Includable(besideNode)) {
      // A quoted name found nowhere is looked for beside its includer, and
      // reported there. An angled one is followed beside it too when it is
      // there, as a project without search options always was.
      r.found = besideNode;
      r.origin = Origin::kBesideIncluder;
      if (kind != kQuoted) r.beside = kNone;
    }
    // Else an angled name found nowhere: a header of the compiler's own.
  }
  r.exists = r.found != kNone && Includable(r.found);
  // References to an unordered_map's values survive rehashing, so callers and resolvedAt may hold
  // on to this one.
  return resolved_.emplace(std::move(key), std::move(r)).first->second;
}

}  // namespace orlix
