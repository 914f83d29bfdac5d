#include "host/explain.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace orlix {

namespace {

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  size_t at = 0;
  while ((at = text.find_first_not_of(" \t", at)) != std::string::npos) {
    size_t end = text.find_first_of(" \t", at);
    if (end == std::string::npos) end = text.size();
    words.push_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

// The most pairs of words compared for a longest common sequence: the
// table costs a machine word per pair, and a link command of many objects
// has many words.
constexpr size_t kMaxComparedPairs = size_t{1} << 20;

// The words of a, each marked when it is not in a longest sequence the two
// have in common; past kMaxComparedPairs, every word of a is marked.
std::vector<std::string> Marked(const std::vector<std::string>& a,
                                const std::vector<std::string>& b) {
  std::vector<std::string> marked;
  if ((a.size() + 1) * (b.size() + 1) > kMaxComparedPairs) {
    for (const std::string& word : a) marked.push_back("[" + word + "]");
    return marked;
  }
  std::vector<std::vector<size_t>> common(a.size() + 1, std::vector<size_t>(b.size() + 1, 0));
  for (size_t i = a.size(); i-- > 0;) {
    for (size_t j = b.size(); j-- > 0;) {
      common[i][j] =
          a[i] == b[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
    }
  }
  size_t i = 0, j = 0;
  while (i < a.size()) {
    bool kept = j < b.size() && a[i] == b[j];
    if (!kept && j < b.size() && common[i][j + 1] >= common[i + 1][j]) {
      ++j;
      continue;
    }
    marked.push_back(kept ? a[i] : "[" + a[i] + "]");
    if (kept) ++j;
    ++i;
  }
  return marked;
}

// a, with the words between its first `prefix` and its last `suffix`
// marked against those of b.
std::string MarkedLine(const std::vector<std::string>& a, const std::vector<std::string>& b,
                       size_t prefix, size_t suffix) {
  const std::vector<std::string> middle =
      Marked(std::vector<std::string>(a.begin() + prefix, a.end() - suffix),
             std::vector<std::string>(b.begin() + prefix, b.end() - suffix));
  std::string line;
  auto add = [&line](const std::string& word) { line += (line.empty() ? "" : " ") + word; };
  for (size_t k = 0; k < prefix; ++k) add(a[k]);
  for (const std::string& word : middle) add(word);
  for (size_t k = a.size() - suffix; k < a.size(); ++k) add(a[k]);
  return line;
}

const char* OriginOf(int32_t origin) {
  switch (origin) {
    case ORLIXMAKE_ORIGIN_SOURCE:
      return "source";
    case ORLIXMAKE_ORIGIN_SEARCH_PATH:
      return "search-path header";
    case ORLIXMAKE_ORIGIN_DEPENDENCY_FILE:
      return "file the compiler's dependency file lists,";
    case ORLIXMAKE_ORIGIN_RECORDED:
      return "input";
    default:
      return "header";
  }
}

}  // namespace

std::string FormatTime(int64_t nanoseconds) {
  time_t seconds = static_cast<time_t>(nanoseconds / 1000000000);
  struct tm local;
  localtime_r(&seconds, &local);
  char text[64];
  size_t n = strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  std::snprintf(text + n, sizeof text - n, ".%09lld",
                static_cast<long long>(nanoseconds % 1000000000));
  return text;
}

std::string DescribeReason(const OrlixReason& reason, const std::string& object) {
  switch (reason.kind) {
    case ORLIXMAKE_REASON_OBJECT_MISSING:
      return "object " + object + " is missing";
    case ORLIXMAKE_REASON_OBJECT_UNREADABLE:
      return "object " + object + " is no file";
    case ORLIXMAKE_REASON_NEWER:
      return std::string(OriginOf(reason.origin)) + " " + reason.path + " (" +
             FormatTime(reason.fileTime) + ") is newer than object " + object + " (" +
             FormatTime(reason.objectTime) + ")";
    case ORLIXMAKE_REASON_GONE:
      if (reason.origin == ORLIXMAKE_ORIGIN_RECORDED)
        return std::string(reason.path) + ", which object " + object + " was built from, is gone";
      return "the compiler's dependency file lists " + std::string(reason.path) + ", which is gone";
    case ORLIXMAKE_REASON_REPLACED:
      return std::string(reason.path) + " was replaced (older copy): it is not the file object " +
             object + " was built from";
    case ORLIXMAKE_REASON_SHADOWED:
      return std::string(reason.path) + " changed (" + FormatTime(reason.fileTime) +
             ") after object " + object +
             " was built: a header may now shadow the one it was built with, or no longer";
    case ORLIXMAKE_REASON_OBJECT_CHANGED:
      return "object " + object +
             " is not the one whose build orlixmake recorded: it was made or changed since";
    case ORLIXMAKE_REASON_CURRENT:
      return "up to date";
    case ORLIXMAKE_REASON_REBUILD:
      return "a rebuild compiles every File";
    default:
      return "no compiled File";
  }
}

std::string CommandChange(const std::string& before, const std::string& after) {
  const std::vector<std::string> was = Words(before), now = Words(after);
  // What the two share at their ends stays as it is; only what lies between
  // is compared word by word, so that one changed flag of a long command
  // costs no more than a short one.
  const size_t shorter = std::min(was.size(), now.size());
  size_t prefix = 0;
  while (prefix < shorter && was[prefix] == now[prefix]) ++prefix;
  size_t suffix = 0;
  while (suffix < shorter - prefix && was[was.size() - 1 - suffix] == now[now.size() - 1 - suffix])
    ++suffix;
  return "  was: " + MarkedLine(was, now, prefix, suffix) +
         "\n  now: " + MarkedLine(now, was, prefix, suffix);
}

std::vector<std::string> VariablesChanged(const ProjectSettings& settings,
                                          const std::string& configuration, const SourceFile& file,
                                          const std::string& before) {
  std::vector<std::string> changed;
  auto uses = settings.uses.find(configuration);
  auto values = settings.values.find(configuration);
  if (uses == settings.uses.end() || values == settings.values.end()) return changed;
  auto own = uses->second.files.find(file.source);
  auto parameter =
      uses->second.parameters.find(file.type == kFileTypeAssembly ? "AsmParam" : "CParam");
  const std::vector<std::string>* named =
      own != uses->second.files.end()
          ? &own->second
          : (parameter != uses->second.parameters.end() ? &parameter->second : nullptr);
  if (named == nullptr) return changed;
  for (const std::string& name : *named) {
    auto value = values->second.find(name);
    if (value == values->second.end() || before.find(value->second) != std::string::npos) continue;
    changed.push_back("$(" + name + ") is now \"" + value->second +
                      "\", which the command it was built with does not hold");
  }
  return changed;
}

}  // namespace orlix
