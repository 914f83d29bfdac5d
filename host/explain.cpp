#include "host/explain.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace orlix {

namespace {

// Where each word of text begins and ends.
std::vector<std::pair<size_t, size_t>> WordSpans(const std::string& text) {
  std::vector<std::pair<size_t, size_t>> spans;
  size_t at = 0;
  while ((at = text.find_first_not_of(" \t", at)) != std::string::npos) {
    size_t end = text.find_first_of(" \t", at);
    if (end == std::string::npos) end = text.size();
    spans.emplace_back(at, end);
    at = end;
  }
  return spans;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  for (const auto& span : WordSpans(text))
    words.push_back(text.substr(span.first, span.second - span.first));
  return words;
}

// The most pairs of words compared for a longest common sequence: the
// table costs a machine word per pair, and a link command of many objects
// has many words.
constexpr size_t kMaxComparedPairs = size_t{1} << 20;

// The words of a against those of b: which of them a longest sequence the
// two have in common keeps, and before which of them (a.size(): after the
// last) words of b stand that a lacks. What the two share at their ends is
// kept as it is; only what lies between is compared word by word, so that
// one changed flag of a long command costs no more than a short one; past
// kMaxComparedPairs, nothing between is kept.
struct Alignment {
  std::vector<bool> kept;
  std::vector<bool> dropped;  // a.size() + 1 places
};

Alignment Align(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  const size_t shorter = std::min(a.size(), b.size());
  size_t prefix = 0;
  while (prefix < shorter && a[prefix] == b[prefix]) ++prefix;
  size_t suffix = 0;
  while (suffix < shorter - prefix && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
    ++suffix;
  Alignment aligned;
  aligned.kept.assign(a.size(), true);
  aligned.dropped.assign(a.size() + 1, false);
  const size_t n = a.size() - prefix - suffix, m = b.size() - prefix - suffix;
  if ((n + 1) * (m + 1) > kMaxComparedPairs) {
    for (size_t i = prefix; i < prefix + n; ++i) aligned.kept[i] = false;
    aligned.dropped[prefix] = m != 0;
    return aligned;
  }
  auto A = [&](size_t i) -> const std::string& { return a[prefix + i]; };
  auto B = [&](size_t j) -> const std::string& { return b[prefix + j]; };
  std::vector<std::vector<size_t>> common(n + 1, std::vector<size_t>(m + 1, 0));
  for (size_t i = n; i-- > 0;) {
    for (size_t j = m; j-- > 0;)
      common[i][j] =
          A(i) == B(j) ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
  }
  size_t i = 0, j = 0;
  while (i < n) {
    const bool kept = j < m && A(i) == B(j);
    if (!kept && j < m && common[i][j + 1] >= common[i + 1][j]) {
      aligned.dropped[prefix + i] = true;
      ++j;
      continue;
    }
    aligned.kept[prefix + i] = kept;
    if (kept) ++j;
    ++i;
  }
  if (j < m) aligned.dropped[prefix + n] = true;
  return aligned;
}

// The words, those that alignment does not keep marked with [ ].
std::string MarkedLine(const std::vector<std::string>& words, const Alignment& alignment) {
  std::string line;
  for (size_t k = 0; k < words.size(); ++k) {
    if (!line.empty()) line += ' ';
    line += alignment.kept[k] ? words[k] : "[" + words[k] + "]";
  }
  return line;
}

// The words, first to last, that each place of value in text touches.
std::vector<std::pair<size_t, size_t>> PlacesOf(
    const std::string& value, const std::string& text,
    const std::vector<std::pair<size_t, size_t>>& spans) {
  std::vector<std::pair<size_t, size_t>> places;
  size_t first = 0;  // places come in order: so do their first words
  for (size_t at = text.find(value); at != std::string::npos; at = text.find(value, at + 1)) {
    while (first < spans.size() && spans[first].second <= at) ++first;
    size_t end = first;
    while (end < spans.size() && spans[end].first < at + value.size()) ++end;
    if (end > first) places.emplace_back(first, end - 1);
  }
  return places;
}

// Whether the words first to last of a command changed from the command
// before, as alignment tells: one of them is not kept, words before were
// dropped among them, or dropped right beside them where the command put
// nothing in their place (a word put there would be what changed). Words
// dropped between two values are taken from the first (claimed: the places
// right after a value), as flags are most often added and taken away at a
// value's end.
bool Changed(const Alignment& alignment, const std::vector<bool>& claimed, size_t first,
             size_t last) {
  for (size_t k = first; k <= last; ++k) {
    if (!alignment.kept[k] || (k > first && alignment.dropped[k])) return true;
  }
  const size_t after = last + 1;
  return (alignment.dropped[first] && !claimed[first] &&
          (first == 0 || alignment.kept[first - 1])) ||
         (alignment.dropped[after] && (after == alignment.kept.size() || alignment.kept[after]));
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
  return "  was: " + MarkedLine(was, Align(was, now)) +
         "\n  now: " + MarkedLine(now, Align(now, was));
}

std::vector<std::string> VariablesChanged(const ProjectSettings& settings,
                                          const std::string& configuration, const SourceFile& file,
                                          const std::string& before, const std::string& after) {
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
  const std::vector<std::pair<size_t, size_t>> spans = WordSpans(after);
  const Alignment alignment = Align(Words(after), Words(before));
  std::vector<std::vector<std::pair<size_t, size_t>>> places;
  std::vector<bool> claimed(spans.size() + 1, false);
  for (const std::string& name : *named) {
    auto value = values->second.find(name);
    places.push_back(value == values->second.end() || value->second.empty()
                         ? std::vector<std::pair<size_t, size_t>>()
                         : PlacesOf(value->second, after, spans));
    for (const auto& place : places.back()) claimed[place.second + 1] = true;
  }
  for (size_t i = 0; i < named->size(); ++i) {
    const std::string& name = (*named)[i];
    auto value = values->second.find(name);
    if (value == values->second.end() || value->second.empty()) continue;
    // A value that the command does not hold as it is (quoted) is judged
    // by whether the command before holds it.
    bool differs = places[i].empty() && before.find(value->second) == std::string::npos;
    for (const auto& place : places[i])
      differs = differs || Changed(alignment, claimed, place.first, place.second);
    if (!differs) continue;
    changed.push_back("$(" + name + ") is now \"" + value->second +
                      "\", which the command it was built with does not hold");
  }
  return changed;
}

}  // namespace orlix
