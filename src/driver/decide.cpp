#include "driver/decide.h"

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
  const std::string line =
      macro.undefine ? "#undef " + macro.name : "#define " + macro.name + " " + macro.value;
  return ParseDirective(line, d) && !d->macro.empty();
}

}  // namespace

Decider::Decider(const DriverContext& context, Snapshot& snapshot)
    : context_(context), snapshot_(snapshot) {
  // Where the tools run, named from here: relative when it lies below the
  // current directory, so that one file keeps one name.
  here_ = NormalizePath(os::CurrentDir());
  const std::string tools = NormalizePath(os::NativePath(context.projectDir));
  toolDirectory_ = tools == here_ ? std::string() : BelowDirectory(tools, here_);
}

std::string Decider::FromToolDirectory(const std::string& dir) const {
  return NormalizePath(JoinPath(toolDirectory_, os::NativePath(dir)));
}

const Decider::Search& Decider::SearchOf(const std::string& command,
                                         const std::string& sourcePath) {
  // Sources of one suffix are compiled in one language by one command.
  const std::string byName = PreprocessedLanguage(std::string(), sourcePath);
  const std::string key = command + '\0' + byName;
  auto found = searches_.find(key);
  if (found != searches_.end()) return found->second;
  SearchOptions options = ReadSearchOptions(command, os::kSlashOptions);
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
  search.forced = std::move(options.forced);
  for (const CommandMacro& macro : options.macros) {
    Directive d;
    if (DirectiveOf(macro, &d)) search.macros.push_back(std::move(d));
  }
  search.predefined =
      snapshot_.Predefined(options.compiler, options.predefining,
                           PreprocessedLanguage(options.language, sourcePath), toolDirectory_);
  IncludeGraph* graph = &snapshot_.GraphFor(search);
  return searches_.emplace(key, Search{std::move(search), graph}).first->second;
}

bool Decider::QueryOf(const char* configuration, const ProjectNode* node, const String* composed,
                      FileQuery* query) {
  if (configuration == nullptr || !NameIsAnyCase(node, "File") || !IsBuiltType(FileTypeOf(node)))
    return false;
  const char* output = Attribute(node, "Output");
  query->objectPath = os::NativePath(std::string(configuration) + "\\" + (output ? output : ""));
  const char* source = Attribute(node, "RelativePath");
  query->sourcePath = os::NativePath(source ? source : "");
  query->dependencyFile = DependencyFileOf(query->objectPath);
  query->directory = here_;
  String command;
  if (composed == nullptr && context_.root != nullptr)
    ComposeCommand(context_.tools, context_.root, configuration, node, &command);
  const Search& search =
      SearchOf((composed != nullptr ? composed : &command)->text(), query->sourcePath);
  query->search = &search.search;
  query->graph = search.graph;
  return true;
}

int32_t Decider::IsOutOfDate(const char* configuration, const ProjectNode* node, Reason* reason,
                             const String* composed) {
  Reason ignored;
  if (reason == nullptr) reason = &ignored;
  *reason = Reason();
  reason->kind = Reason::kNotCompiled;
  if (configuration == nullptr || node == nullptr) return 0;
  if (!NameIsAnyCase(node, "File")) {
    if (!NameIsAnyCase(node, "OrlixProject")) return 0;
    reason->kind = Reason::kLink;
    return 1;
  }
  FileQuery query;
  if (!QueryOf(configuration, node, composed, &query)) return 0;
  return DecideFile(query, snapshot_, reason) ? 1 : 0;
}

void Decider::Compiled(const char* configuration, const ProjectNode* node) {
  FileQuery query;
  if (QueryOf(configuration, node, nullptr, &query)) RecordCompile(query, snapshot_);
}

}  // namespace orlix
