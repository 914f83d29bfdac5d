#include "depend/source_scan.h"

#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "depend/condition.h"
#include "depend/snapshot.h"

namespace orlix {

namespace {

// How far a branch of a conditional is taken.
enum class Branch : uint8_t { kTaken, kMaybe, kSkipped };

struct Conditional {
  bool closed = false;     // a branch was surely taken: the rest are not
  bool maybeSeen = false;  // an earlier branch may have been taken
  bool parentLive = true;  // whether the group is read at all
  Branch current = Branch::kSkipped;
  // A branch was surely taken unless the command defines more than the
  // composed one: the rest are read only in case it does.
  bool closedUnlessGiven = false;
  // The current branch is read only in case the command defines more.
  bool unlessGiven = false;
};

struct Frame {
  uint32_t node;
  const FileDirectives* file;
  size_t next = 0;
  size_t conditionalsBase;  // conditionals open when the file began
  bool maybe = false;       // read although the compiler may skip it
};

constexpr size_t kMaxCandidates = 8;

// What a scan marks nodes for.
constexpr uint32_t kReached = 0;
constexpr uint32_t kProbed = 1;
constexpr uint32_t kOnChain = 2;  // being read: an include of it now is a cycle

class Scan : public ConditionContext {
 public:
  Scan(IncludeGraph& graph, const std::function<void(const DependencyMessage&)>& report,
       ScanResult* result, size_t budget)
      : graph_(graph), report_(report), result_(result), budget_(budget) {
    graph_.BeginScan();
    // Enough for most sources, so that they allocate once.
    frames_.reserve(16);
    conditionals_.reserve(16);
    changed_.reserve(32);
    result_->files.reserve(32);
    result_->resolutions.reserve(32);
  }

  void Run(const std::string& sourcePath) {
    const uint32_t source = graph_.SourceNode(sourcePath);
    Reach(source);
    for (const IncludeGraph::Resolution* forced : graph_.Forced()) {
      Rely(forced);
      if (forced->found != IncludeGraph::kNone) Enter(forced->found, source);
      Follow();
    }
    Enter(source, IncludeGraph::kNone);
    Follow();
  }

  const MacroState& Macro(const std::string& name) override {
    return MacroById(graph_.MacroId(name));
  }

  Truth HasInclude(int32_t includeKind, const std::string& name, bool next) override {
    if (next) return Truth::kUnknown;
    const IncludeGraph::Resolution& r = graph_.Resolve(includeKind, name, frames_.back().node);
    Rely(&r);
    if (!r.exists) return Truth::kFalse;
    if (graph_.FirstMark(r.found, kProbed)) result_->probed.push_back(r.found);
    return Truth::kTrue;
  }

 private:
  const MacroState& MacroById(uint32_t id) {
    static const MacroState kUnknown{MacroState::kUnknown, std::string(), {}};
    static const MacroState kUndefined;
    if (degraded_) return kUnknown;
    const MacroState& state =
        id < slot_.size() && slot_[id] != 0 ? changed_[slot_[id] - 1] : graph_.StartMacro(id);
    if (state.kind == MacroState::kUnlessGiven &&
        (asComposed_ || (id < fileGuards_.size() && fileGuards_[id])))
      return kUndefined;
    return state;
  }

  // The macro of the directive at index of the file being read.
  uint32_t MacroAt(size_t index) const { return graph_.node(frames_.back().node).macros[index]; }

  bool Live() const {
    return conditionals_.size() == frames_.back().conditionalsBase ||
           conditionals_.back().current != Branch::kSkipped;
  }

  void Reach(uint32_t node) {
    if (graph_.FirstMark(node, kReached)) result_->files.push_back(node);
  }

  void Rely(const IncludeGraph::Resolution* r) {
    if (graph_.FirstMark(*r)) result_->resolutions.push_back(r);
  }

  // Pushes the file of node, included from includer, unless the compiler
  // reads nothing of it.
  void Enter(uint32_t node, uint32_t includer) {
    Reach(node);
    if (graph_.Marked(node, kOnChain)) return;
    const IncludeGraph::Node& file = graph_.Read(node);
    if (file.directives == nullptr) {
      // A header found nowhere, under a branch that only a definition of
      // the command's may take, is no header the compile misses.
      const bool unlessGiven = unlessGivenDepth_ > 0 && file.kind == os::FileKind::kMissing;
      if (!graph_.snapshot().Aborted() && !unlessGiven) {
        report_({file.kind == os::FileKind::kMissing ? DependencyMessage::kMissing
                                                     : DependencyMessage::kUnreadable,
                 file.path, includer == IncludeGraph::kNone ? "" : graph_.node(includer).path, 0});
      }
      return;
    }
    const std::pair<uint64_t, uint64_t> id{file.identity.device, file.identity.inode};
    if (degraded_ && !degradedRead_.insert(node).second) return;  // read once is enough then
    bool maybe = false;
    auto once = once_.find(id);
    if (once != once_.end()) {
      if (once->second == Branch::kTaken) return;
      maybe = true;  // it may have said #pragma once
    }
    if (file.guard != IncludeGraph::kNone && !maybe) {
      // What the compiler skips without reading: its guard is defined.
      const MacroState& guard = MacroById(file.guard);
      if (guard.kind == MacroState::kObject || guard.kind == MacroState::kFunction) return;
    }
    if (maybe) ++maybeDepth_;
    if (graph_.search().commandMayDefine) NoteGuard(file);
    graph_.FirstMark(node, kOnChain);
    frames_.push_back(Frame{node, file.directives.get(), 0, conditionals_.size(), maybe});
  }

  // Notes file's include guard: no command defines a header's guard, so
  // that the header is read, and what it defines is known, as the composed
  // command says.
  void NoteGuard(const IncludeGraph::Node& file) {
    if (file.guard == IncludeGraph::kNone) return;
    if (file.guard >= fileGuards_.size()) fileGuards_.resize(graph_.macroCount(), false);
    fileGuards_[file.guard] = true;
  }

  // Reads the pushed files to their ends, following their includes.
  void Follow() {
    while (!frames_.empty()) {
      if (graph_.snapshot().Aborted()) return;
      Frame& f = frames_.back();
      if (f.next == f.file->directives.size()) {
        Leave();
        continue;
      }
      const size_t index = f.next++;
      if (budget_ > 0) {
        --budget_;
      } else {
        degraded_ = true;
      }
      Step(f.file->directives[index], index);
    }
  }

  void Leave() {
    const Frame& f = frames_.back();
    while (conditionals_.size() > f.conditionalsBase) Close();
    if (f.maybe) --maybeDepth_;
    graph_.Unmark(f.node, kOnChain);
    frames_.pop_back();
  }

  void Close() {
    EndBranch();
    conditionals_.pop_back();
  }

  // Leaves the current branch of the open conditional.
  void EndBranch() {
    Conditional& c = conditionals_.back();
    if (c.current == Branch::kMaybe) --maybeDepth_;
    if (c.current != Branch::kSkipped && c.unlessGiven) --unlessGivenDepth_;
    c.current = Branch::kSkipped;
    c.unlessGiven = false;
  }

  void Step(const Directive& d, size_t index) {
    switch (d.kind) {
      case DirectiveKind::kIf:
      case DirectiveKind::kIfdef:
      case DirectiveKind::kIfndef: {
        const bool live = Live();
        conditionals_.emplace_back();
        conditionals_.back().parentLive = live;
        if (live) Begin(d, index);
        return;
      }
      case DirectiveKind::kElif:
      case DirectiveKind::kElifdef:
      case DirectiveKind::kElifndef:
      case DirectiveKind::kElse:
        Next(d, index);
        return;
      case DirectiveKind::kEndif:
        // One without its #if is an error the compile reports.
        if (conditionals_.size() > frames_.back().conditionalsBase) Close();
        return;
      default:
        break;
    }
    if (!Live()) return;
    switch (d.kind) {
      case DirectiveKind::kInclude:
        Include(d, index);
        break;
      case DirectiveKind::kDefine:
        Define(MacroAt(index), MacroState::kObject, d.text);
        break;
      case DirectiveKind::kDefineFunction:
        Define(MacroAt(index), MacroState::kFunction, std::string());
        break;
      case DirectiveKind::kUndef:
        Define(MacroAt(index), MacroState::kUndefined, std::string());
        break;
      case DirectiveKind::kPragmaOnce: {
        const IncludeGraph::Node& file = graph_.node(frames_.back().node);
        Branch& once = once_[{file.identity.device, file.identity.inode}];
        if (once != Branch::kTaken) once = maybeDepth_ > 0 ? Branch::kMaybe : Branch::kTaken;
        break;
      }
      default:
        break;
    }
  }

  // #elif, #elifdef, #elifndef, #else.
  void Next(const Directive& d, size_t index) {
    if (conditionals_.size() == frames_.back().conditionalsBase) return;  // an error
    EndBranch();
    if (conditionals_.back().parentLive && !conditionals_.back().closed) Begin(d, index);
  }

  // Enters the branch of the open conditional that d begins, as far as its
  // condition says.
  void Begin(const Directive& d, size_t index) {
    const Truth truth = d.kind == DirectiveKind::kElse ? Truth::kTrue : Evaluate(d, index);
    if (truth == Truth::kFalse) return;
    // Whether the branch is taken with only the composed command's macros:
    // asked only of a condition that what the command may define leaves
    // not known.
    Truth composed = truth;
    if (truth == Truth::kUnknown && graph_.search().commandMayDefine) {
      asComposed_ = true;
      composed = Evaluate(d, index);
      asComposed_ = false;
    }
    Conditional& c = conditionals_.back();
    c.current = truth == Truth::kUnknown || c.maybeSeen ? Branch::kMaybe : Branch::kTaken;
    if (truth == Truth::kTrue) c.closed = true;
    if (truth == Truth::kUnknown) c.maybeSeen = true;
    if (c.current == Branch::kMaybe) ++maybeDepth_;
    c.unlessGiven = c.closedUnlessGiven || composed == Truth::kFalse;
    if (c.unlessGiven) ++unlessGivenDepth_;
    if (composed == Truth::kTrue) c.closedUnlessGiven = true;
  }

  Truth Evaluate(const Directive& d, size_t index) {
    if (degraded_) return Truth::kUnknown;
    switch (d.kind) {
      case DirectiveKind::kIf:
      case DirectiveKind::kElif:
        return EvaluateCondition(d.text, *this);
      default:
        break;
    }
    if (d.macro.empty()) return Truth::kUnknown;
    const MacroState& macro = MacroById(MacroAt(index));
    if (!macro.DefinedKnown()) return Truth::kUnknown;
    const bool defined = macro.kind != MacroState::kUndefined;
    const bool wanted = d.kind == DirectiveKind::kIfdef || d.kind == DirectiveKind::kElifdef;
    return defined == wanted ? Truth::kTrue : Truth::kFalse;
  }

  // The state of macro id that the compile changes.
  MacroState& Changed(uint32_t id) {
    if (id >= slot_.size()) slot_.resize(graph_.macroCount(), 0);
    if (slot_[id] == 0) {
      changed_.push_back(graph_.StartMacro(id));
      slot_[id] = static_cast<uint32_t>(changed_.size());
    }
    return changed_[slot_[id] - 1];
  }

  void Define(uint32_t id, MacroState::Kind kind, const std::string& value) {
    if (degraded_) return;
    if (maybeDepth_ == 0) {
      MacroState& state = Changed(id);
      state.kind = kind;
      state.value = value;
      state.candidates.clear();
      return;
    }
    // A branch that may not be taken: before and after, either may hold.
    MacroState was = MacroById(id);
    MacroState& state = Changed(id);
    state.kind = MacroState::kUnknown;
    state.candidates = std::move(was.candidates);
    if (was.kind == MacroState::kObject) state.candidates.push_back(was.value);
    if (kind == MacroState::kObject) state.candidates.push_back(value);
    if (state.candidates.size() > kMaxCandidates)
      state.candidates.erase(state.candidates.begin(),
                             state.candidates.end() - static_cast<std::ptrdiff_t>(kMaxCandidates));
    state.value.clear();
  }

  void Include(const Directive& d, size_t index) {
    if (d.include.kind != kMacro) {
      IncludeFound(graph_.ResolveAt(frames_.back().node, index));
      return;
    }
    std::vector<IncludeDirective> names;
    HeadersOf(d.include.name, 0, &names);
    if (names.empty()) {
      report_({DependencyMessage::kMacro, graph_.node(frames_.back().node).path, d.include.name,
               static_cast<int32_t>(d.line)});
    }
    for (const IncludeDirective& name : names) IncludeName(name.kind, name.name);
  }

  // The headers that the macro text may stand for.
  void HeadersOf(const std::string& text, int depth, std::vector<IncludeDirective>* names) {
    IncludeDirective include;
    if (HeaderNameOf(text, &include)) {
      names->push_back(include);
      return;
    }
    if (depth > 8 || !IsIdentifier(text)) return;
    const MacroState& macro = Macro(text);
    if (macro.kind == MacroState::kObject) {
      const std::string value = macro.value;  // the macros may grow meanwhile
      HeadersOf(value, depth + 1, names);
    } else if (macro.kind == MacroState::kUnknown) {
      const std::vector<std::string> candidates = macro.candidates;
      for (const std::string& candidate : candidates) HeadersOf(candidate, depth + 1, names);
    }
  }

  void IncludeName(int32_t kind, const std::string& name) {
    IncludeFound(graph_.Resolve(kind, name, frames_.back().node));
  }

  void IncludeFound(const IncludeGraph::Resolution& r) {
    Rely(&r);
    if (r.found != IncludeGraph::kNone) Enter(r.found, frames_.back().node);
  }

  IncludeGraph& graph_;
  const std::function<void(const DependencyMessage&)>& report_;
  ScanResult* result_;
  size_t budget_;
  bool degraded_ = false;
  int maybeDepth_ = 0;  // branches open that may not be taken
  // Branches open that only a definition of the command's may take, when
  // the command may define more than the composed one.
  int unlessGivenDepth_ = 0;
  // While set, what the command may define reads as undefined: the branches
  // the composed command alone takes.
  bool asComposed_ = false;
  // By macro number: whether it guards a file the scan has entered.
  std::vector<bool> fileGuards_;
  std::vector<Frame> frames_;
  std::vector<Conditional> conditionals_;
  // What the compile has changed, by macro number: slot_ holds one more
  // than the place in changed_, 0 for none.
  std::vector<uint32_t> slot_;
  std::vector<MacroState> changed_;
  std::unordered_set<uint32_t> degradedRead_;
  std::map<std::pair<uint64_t, uint64_t>, Branch> once_;
};

}  // namespace

void ScanSource(IncludeGraph& graph, const std::string& sourcePath,
                const std::function<void(const DependencyMessage&)>& report, ScanResult* result,
                size_t budget) {
  Scan(graph, report, result, budget).Run(sourcePath);
}

}  // namespace orlix
