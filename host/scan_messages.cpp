/*
 * Gathers what the library reports while it decides and turns it into status lines at the end. Add
 * keeps a message the first time its kind, number and file come together; Tell walks the kept ones
 * in order of arrival and holds back missing files for one closing line.
 */
#include "host/scan_messages.h"

#include <algorithm>

#include "orlixmake/abi.h"

namespace orlix {

void ScanMessages::Add(int32_t kind, const std::string& file, const std::string& other,
                       int32_t number) {
  // Noted before the test for repeats: a file first reported with an includer can have the same
  // key, and its later report as a source would be lost.
  if (kind == ORLIXMAKE_MESSAGE_MISSING && other.empty()) missingSources_.insert(file);
  // other is no part of the key, so a header missing from two includers is told once, naming the
  // first.
  std::string key = std::to_string(kind) + ":" + std::to_string(number) + ":" + file;
  if (!seen_.insert(std::move(key)).second) return;
  messages_.push_back({kind, file, other, number});
}

void ScanMessages::Tell(Status& status, bool verbose, bool afterWork) const {
  std::vector<std::string> missing;
  for (const Message& m : messages_) {
    const std::string includer = m.other.empty() ? "" : " (included by " + m.other + ")";
    switch (m.kind) {
      case ORLIXMAKE_MESSAGE_FUTURE:
        status.Line("orlixmake: warning: file '" + m.file + "' has modification time " +
                    std::to_string(m.number) + " s in the future");
        break;
      case ORLIXMAKE_MESSAGE_UNREADABLE:
        status.Line("orlixmake: warning: " + m.file + includer +
                    " cannot be read and was not followed");
        break;
      case ORLIXMAKE_MESSAGE_MACRO:
        if (verbose)
          status.Line("orlixmake: note: " + m.file + ":" + std::to_string(m.number) +
                      ": #include " + m.other + " cannot be followed");
        break;
      case ORLIXMAKE_MESSAGE_MISSING:
        missing.push_back(m.file + includer);
        break;
    }
  }
  // A quoted header found nowhere means a failing compile or a header yet
  // to be made.
  if (missing.empty() || !afterWork) return;
  std::string list;
  // With 5 missing and verbose off, three are named and "and 2 more" follows.
  const size_t shown = verbose ? missing.size() : std::min<size_t>(missing.size(), 3);
  for (size_t i = 0; i < shown; ++i) list += (i ? ", " : "") + missing[i];
  if (shown < missing.size())
    list += " and " + std::to_string(missing.size() - shown) + " more (-v shows them)";
  status.Line("orlixmake: " + std::to_string(missing.size()) +
              (missing.size() == 1 ? " included file was" : " included files were") +
              " not found: " + list);
}

}  // namespace orlix
