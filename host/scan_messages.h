// What the library said while it decided (headers found nowhere or that
// cannot be read, includes through macros, file times in the future), each
// said once however often it came, and told the user at the end.
#ifndef ORLIXMAKE_HOST_SCAN_MESSAGES_H_
#define ORLIXMAKE_HOST_SCAN_MESSAGES_H_

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "host/status.h"

namespace orlix {

class ScanMessages {
 public:
  // One message of the library's hook (an ORLIXMAKE_MESSAGE_ kind).
  void Add(int32_t kind, const std::string& file, const std::string& other, int32_t number);

  // Whether the library found the source at path nowhere (as its decision
  // names it: normalized), which it says only of a File whose object is
  // there, as it looks at nothing for one whose object is missing.
  bool SourceMissing(const std::string& path) const { return missingSources_.count(path) != 0; }
  // Whether it found any source nowhere.
  bool AnySourceMissing() const { return !missingSources_.empty(); }

  // Tells them: warnings always, notes on macro includes when verbose, and
  // the headers found nowhere after a build that did work (on one with
  // nothing to do they are nothing new), all of them when verbose.
  void Tell(Status& status, bool verbose, bool afterWork) const;

 private:
  struct Message {
    int32_t kind;
    std::string file, other;
    int32_t number;
  };
  std::vector<Message> messages_;
  std::set<std::string> seen_;
  std::set<std::string> missingSources_;  // found nowhere, and included by nothing
};

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_SCAN_MESSAGES_H_
