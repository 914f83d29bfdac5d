// The last lines of a build: what it did, how long it took, and whether it
// stopped.
#ifndef ORLIXMAKE_HOST_SUMMARY_H_
#define ORLIXMAKE_HOST_SUMMARY_H_

#include <string>
#include <vector>

namespace orlix {

// What the steps of one build came to.
struct BuildCounts {
  int total = 0;  // steps that were to run
  int compiled = 0;
  int upToDate = 0;
  int failed = 0;
  int made = 0;              // steps that made files and succeeded
  int linked = 0;            // links that ran
  std::string linkedOutput;  // what the one link made, when it names it

  bool worked() const { return compiled + failed + made + linked > 0; }
  // Adds what another project's steps came to.
  void Add(const BuildCounts& other);
};

// The summary of a build that took seconds; compile: of one File alone,
// which always says what it did.
std::vector<std::string> SummaryLines(const BuildCounts& counts, double seconds, bool compile);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_SUMMARY_H_
