#include "host/explain.h"

#include <time.h>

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

// The words of a, each marked when it is not in a longest sequence the two
// have in common.
std::string Marked(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<std::vector<size_t>> common(a.size() + 1, std::vector<size_t>(b.size() + 1, 0));
  for (size_t i = a.size(); i-- > 0;) {
    for (size_t j = b.size(); j-- > 0;) {
      common[i][j] =
          a[i] == b[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
    }
  }
  std::string marked;
  size_t i = 0, j = 0;
  while (i < a.size()) {
    bool kept = j < b.size() && a[i] == b[j];
    if (!kept && j < b.size() && common[i][j + 1] >= common[i + 1][j]) {
      ++j;
      continue;
    }
    marked += (marked.empty() ? "" : " ") + (kept ? a[i] : "[" + a[i] + "]");
    if (kept) ++j;
    ++i;
  }
  return marked;
}

const char* OriginOf(int32_t origin) {
  switch (origin) {
    case ORLIXMAKE_ORIGIN_SOURCE:
      return "source";
    case ORLIXMAKE_ORIGIN_SEARCH_PATH:
      return "search-path header";
    case ORLIXMAKE_ORIGIN_DEPENDENCY_FILE:
      return "file the compiler's dependency file lists,";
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
      return "the compiler's dependency file lists " + std::string(reason.path) + ", which is gone";
    case ORLIXMAKE_REASON_CURRENT:
      return "up to date";
    default:
      return "no compiled File";
  }
}

std::string CommandChange(const std::string& before, const std::string& after) {
  std::vector<std::string> was = Words(before), now = Words(after);
  return "  was: " + Marked(was, now) + "\n  now: " + Marked(now, was);
}

}  // namespace orlix
