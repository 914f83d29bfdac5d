#include "driver/decide.h"

#include "boundary/project_node.h"
#include "commands/compose.h"
#include "commands/search_options.h"
#include "depend/paths.h"
#include "platform/os.h"

namespace orlix {

Decider::Decider(const DriverContext& context, Snapshot& snapshot)
    : context_(context), snapshot_(snapshot) {
  // Where the tools run, named from here: relative when it lies below the
  // current directory, so that one file keeps one name.
  const std::string here = NormalizePath(os::CurrentDir());
  const std::string tools = NormalizePath(os::NativePath(context.projectDir));
  toolDirectory_ = tools == here ? std::string() : BelowDirectory(tools, here);
}

std::string Decider::FromToolDirectory(const std::string& dir) const {
  return NormalizePath(JoinPath(toolDirectory_, os::NativePath(dir)));
}

const Decider::Search& Decider::SearchOf(const std::string& command) {
  auto found = searches_.find(command);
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
  search.macros = std::move(options.macros);
  IncludeGraph* graph = &snapshot_.GraphFor(search);
  return searches_.emplace(command, Search{std::move(search), graph}).first->second;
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
  if (!IsBuiltType(FileTypeOf(node))) return 0;

  FileQuery query;
  const char* output = Attribute(node, "Output");
  query.objectPath = os::NativePath(std::string(configuration) + "\\" + (output ? output : ""));
  const char* source = Attribute(node, "RelativePath");
  query.sourcePath = os::NativePath(source ? source : "");
  query.dependencyFile = DependencyFileOf(query.objectPath);
  String command;
  if (composed == nullptr && context_.root != nullptr)
    ComposeCommand(context_.tools, context_.root, configuration, node, &command);
  const Search& search = SearchOf((composed != nullptr ? composed : &command)->text());
  query.search = &search.search;
  query.graph = search.graph;
  return DecideFile(query, snapshot_, reason) ? 1 : 0;
}

}  // namespace orlix
