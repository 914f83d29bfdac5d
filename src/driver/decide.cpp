#include "driver/decide.h"

#include <vector>

#include "boundary/project_node.h"
#include "commands/compose.h"
#include "commands/search_options.h"
#include "depend/paths.h"
#include "depend/predefined_macros.h"
#include "platform/os.h"

namespace orlix {

namespace {

// A -D or -U as the compile takes it: a definition or removal before the
// source's first line. False for a name the compiler refuses.
bool DirectiveOf(const CommandMacro& macro, Directive* d) {
  // A name FOO with value 1 becomes "#define FOO 1", and its removal "#undef FOO", so command-line
  // macros go through the same parser as directives.
  const std::string line =
      macro.undefine ? "#undef " + macro.name : "#define " + macro.name + " " + macro.value;
  return ParseDirective(line, d) && !d->macro.empty();
}

// The options of a compile command, past a launcher in front of a gcc-like
// compiler (ccache gcc, distcc cc), so that the compiler's own macros are
// asked of the compiler.
// A command's words, a launcher in front of a gcc-like compiler passed over.
std::vector<std::string> CompilerWordsOf(const std::string& command) {
  std::vector<std::string> words = os::SplitCommandLine(command);
  if (words.size() > 1 && !IsGccLike(words[0]) && IsGccLike(words[1])) words.erase(words.begin());
  return words;
}

SearchOptions CompileOptionsOf(const std::string& command) {
  return ReadSearchOptions(CompilerWordsOf(command), os::kSlashOptions);
}

// What a record keeps of the command that ran: its macro options, or ""
// (not known: every branch that a macro nothing defines decides is
// followed) where its words cannot tell them: no gcc-like compiler runs
// it (a wrapper, a script), or an @file may hold more options.
std::string MacroOptionsOfRun(const std::string& ran) {
  const std::vector<std::string> words = CompilerWordsOf(ran);
  if (words.empty() || !IsGccLike(words[0])) return std::string();
  for (const std::string& word : words) {
    if (!word.empty() && word[0] == '@') return std::string();
  }
  return MacroOptionsOf(ReadSearchOptions(words, os::kSlashOptions));
}

}  // namespace

Decider::Decider(const DriverContext& context, Snapshot& snapshot, const std::string& directory)
    : context_(context), snapshot_(snapshot) {
  // Where the tools run and where the document's paths resolve, named from
  // here: relative when they lie below the current directory, so that one
  // file keeps one name.
  here_ = NormalizePath(os::CurrentDir());
  if (!directory.empty()) {
    // With here_ as /w and directory as app, project is /w/app and project_ becomes app. A
    // directory equal to here_ gives an empty project_, which leaves document paths unchanged.
    const std::string project = NormalizePath(JoinPath(here_, os::NativePath(directory)));
    project_ = project == here_ ? std::string() : BelowDirectory(project, here_);
  }
  const std::string tools = NormalizePath(os::NativePath(context.projectDir));
  toolDirectory_ = tools == here_ ? std::string() : BelowDirectory(tools, here_);
}

// Tools run in ProjectDir, so a relative directory in a command counts from there and not from
// this process's current directory.
std::string Decider::FromToolDirectory(const std::string& dir) const {
  return NormalizePath(JoinPath(toolDirectory_, os::NativePath(dir)));
}

std::string Decider::FromProjectDirectory(const std::string& path) const {
  if (project_.empty()) return path;
  // Below a normal directory, a normal relative path stays normal: most
  // are joined as they are.
  if (!path.empty() && !os::IsAbsolutePath(path) && IsNormalPath(path))
    return JoinPath(project_, path);
  return NormalizePath(JoinPath(project_, path));
}

const Decider::Search& Decider::SearchOf(const std::string& command,
                                         const std::string& sourcePath) {
  // Sources of one suffix are compiled in one language by one command;
  // Files one after another mostly share both.
  const std::string byName = PreprocessedLanguage(std::string(), sourcePath);
  if (last_ != nullptr && lastLanguage_ == byName && lastCommand_ == command) return *last_;
  const std::string key = command + '\0' + byName;
  auto found = searches_.find(key);
  if (found != searches_.end()) return Remember(command, byName, found->second);
  SearchOptions options = CompileOptionsOf(command);
  IncludeSearch search;
  search.toolDirectory = toolDirectory_;
  const std::pair<const std::vector<std::string>*, std::vector<std::string>*> lists[] = {
      {&options.quote, &search.quote},
      {&options.bracket, &search.bracket},
      {&options.system, &search.system},
      {&options.after, &search.after},
  };
  for (const auto& list : lists) {
    for (const std::string& dir : *list.first) list.second->push_back(FromToolDirectory(dir));
  }
  SetMacros(options, sourcePath, &search);
  // The host may rewrite the command before it runs.
  search.commandMayDefine = true;
  IncludeGraph* graph = &snapshot_.GraphFor(search);
  std::string dependencyFile =
      options.dependencyFile.empty() ? std::string() : FromToolDirectory(options.dependencyFile);
  return Remember(command, byName,
                  searches_
                      .emplace(key, Search{std::move(search), graph, options.writesDependencyFile,
                                           std::move(dependencyFile)})
                      .first->second);
}

void Decider::SetMacros(const SearchOptions& options, const std::string& sourcePath,
                        IncludeSearch* search) {
  search->forced = options.forced;
  search->macros.clear();
  for (const CommandMacro& macro : options.macros) {
    Directive d;
    if (DirectiveOf(macro, &d)) search->macros.push_back(std::move(d));
  }
  search->predefined =
      snapshot_.Predefined(options.compiler, options.predefining,
                           PreprocessedLanguage(options.language, sourcePath), toolDirectory_);
}

IncludeGraph& Decider::GraphOf(const FileQuery& query, std::string_view options) {
  // Files compiled by one command but for their names share its options.
  auto key = std::make_pair(query.search, std::string(options));
  auto known = ran_.find(key);
  if (known != ran_.end()) return *known->second;
  IncludeSearch search = *query.search;
  SetMacros(ReadSearchOptions(MacroWordsOf(options), os::kSlashOptions), query.sourcePath, &search);
  search.commandMayDefine = false;
  IncludeGraph* graph = &snapshot_.GraphFor(search);
  ran_.emplace(std::move(key), graph);
  return *graph;
}

const Decider::Search& Decider::Remember(const std::string& command, const std::string& language,
                                         const Search& search) {
  // Only the address of search is kept, so it must be an element of searches_ and not a local.
  lastCommand_ = command;
  lastLanguage_ = language;
  last_ = &search;
  return search;
}

std::string Decider::ObjectPath(const char* configuration, const ProjectNode* file) {
  const char* output = Attribute(file, "Output");
  // Configuration Debug and Output a.obj give Debug\a.obj before NativePath adapts it. A missing
  // Output leaves just the directory with its separator.
  return os::NativePath(std::string(configuration) + "\\" + (output ? output : ""));
}

std::string Decider::ObjectOf(const char* configuration, const ProjectNode* file) const {
  return FromProjectDirectory(ObjectPath(configuration, file));
}

bool Decider::QueryOf(const char* configuration, const ProjectNode* node, const String* composed,
                      FileQuery* query) {
  if (configuration == nullptr || !NameIsAnyCase(node, "File")) return false;
  const int32_t type = FileTypeOf(node);
  if (!IsBuiltType(type)) return false;
  query->objectPath = ObjectOf(configuration, node);
  const char* source = Attribute(node, "RelativePath");
  query->sourcePath = FromProjectDirectory(os::NativePath(source ? source : ""));
  query->directory = here_;
  String command;
  if (composed == nullptr && context_.root != nullptr)
    ComposeCommand(context_.tools, context_.root, configuration, node, &command);
  const Search& search =
      SearchOf((composed != nullptr ? composed : &command)->text(), query->sourcePath);
  query->search = &search.search;
  query->graph = search.graph;
  query->ran = this;
  if (!search.dependencyFile.empty()) {
    query->dependencyFile = search.dependencyFile;
  } else if (search.writesDependencyFile || context_.hooks.WritesDependencyFile(type)) {
    query->dependencyFile = DependencyFileOf(query->objectPath);
  }
  return true;
}

int32_t Decider::IsOutOfDate(const char* configuration, const ProjectNode* node, Reason* reason,
                             const String* composed) {
  // Callers that want no reason get a local one, so the code below can write to it without
  // testing.
  Reason ignored;
  if (reason == nullptr) reason = &ignored;
  *reason = Reason();
  // Set before the checks, so that each early return of 0 already carries its reason.
  reason->kind = Reason::kNotCompiled;
  if (configuration == nullptr || node == nullptr) return 0;
  if (!NameIsAnyCase(node, "File")) {
    if (!NameIsAnyCase(node, "OrlixProject")) return 0;
    reason->kind = Reason::kLink;
    return 1;
  }
  FileQuery query;
  if (!QueryOf(configuration, node, composed, &query)) return 0;
  return Decide(query, reason);
}

int32_t Decider::Decide(const FileQuery& query, Reason* reason) {
  // Asked before DecideFile, because a failed tool may have left an object newer than its sources,
  // which times alone could take for current.
  if (Untrusted(query.objectPath)) {
    *reason = Reason();
    reason->kind = Reason::kUntrusted;
    reason->path = query.objectPath;
    return 1;
  }
  return DecideFile(query, snapshot_, reason) ? 1 : 0;
}

bool Decider::Compiled(const char* configuration, const ProjectNode* node, const std::string& ran) {
  FileQuery query;
  return QueryOf(configuration, node, nullptr, &query) &&
         RecordCompile(query, snapshot_, MacroOptionsOfRun(ran));
}

void Decider::Reported(const char* configuration, const ProjectNode* node) {
  RecordReportedObject(here_, ObjectOf(configuration, node), snapshot_);
}

bool Decider::Untrusted(const std::string& object) {
  UntrustedOutputs* untrusted = context_.untrusted;
  os::FileIdentity identity;
  // The list is usually empty, and testing that first saves a Stat. Stat must come before Holds,
  // since it fills in identity.
  return untrusted != nullptr && !untrusted->empty() &&
         snapshot_.Stat(object, &identity) == os::FileKind::kRegular && untrusted->Holds(identity);
}

OrlixReason ReasonForHost(const Reason& reason) {
  OrlixReason told;
  switch (reason.kind) {
    case Reason::kObjectMissing:
      told.kind = ORLIXMAKE_REASON_OBJECT_MISSING;
      break;
    case Reason::kObjectUnreadable:
      told.kind = ORLIXMAKE_REASON_OBJECT_UNREADABLE;
      break;
    case Reason::kNewer:
      told.kind = ORLIXMAKE_REASON_NEWER;
      break;
    case Reason::kGone:
      told.kind = ORLIXMAKE_REASON_GONE;
      break;
    case Reason::kAborted:
      told.kind = ORLIXMAKE_REASON_ABORTED;
      break;
    case Reason::kLink:
      told.kind = ORLIXMAKE_REASON_LINK;
      break;
    case Reason::kNotCompiled:
      told.kind = ORLIXMAKE_REASON_NOT_COMPILED;
      break;
    case Reason::kReplaced:
      told.kind = ORLIXMAKE_REASON_REPLACED;
      break;
    case Reason::kShadowed:
      told.kind = ORLIXMAKE_REASON_SHADOWED;
      break;
    case Reason::kCurrent:
      told.kind = ORLIXMAKE_REASON_CURRENT;
      break;
    case Reason::kUntrusted:
      told.kind = ORLIXMAKE_REASON_UNTRUSTED;
      break;
    case Reason::kObjectChanged:
      told.kind = ORLIXMAKE_REASON_OBJECT_CHANGED;
      break;
    case Reason::kRebuild:
      told.kind = ORLIXMAKE_REASON_REBUILD;
      break;
  }
  told.origin = static_cast<int32_t>(reason.origin);
  told.fileTime = reason.fileTime;
  told.objectTime = reason.objectTime;
  told.path = reason.path.c_str();
  return told;
}

}  // namespace orlix
