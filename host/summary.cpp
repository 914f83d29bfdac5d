/*
 * Merges the step counts of several projects and words the closing lines of a build from them.
 * SummaryLines returns its lines and prints nothing itself.
 */
#include "host/summary.h"

#include <cstdio>

namespace orlix {

void BuildCounts::Add(const BuildCounts& other) {
  total += other.total;
  compiled += other.compiled;
  upToDate += other.upToDate;
  failed += other.failed;
  made += other.made;
  linked += other.linked;
  // linked already holds the sum here. With 0 + 1 links the one name is kept by joining both
  // texts; with 1 + 1 neither is, as no single output speaks for the build.
  linkedOutput = linked == 1 ? linkedOutput + other.linkedOutput : "";
}

std::vector<std::string> SummaryLines(const BuildCounts& counts, double seconds, bool compile) {
  // Steps that were all up to date still count in total, so such a build gets its counts and not
  // this line.
  if (!counts.worked() && counts.total == 0 && !compile) return {"orlixmake: no work to do"};
  char took[32];
  std::snprintf(took, sizeof took, "%.2f", seconds);
  std::string linked;
  if (counts.linked > 1)
    linked = ", " + std::to_string(counts.linked) + " linked";
  else if (counts.linked == 1)
    linked = counts.linkedOutput.empty() ? ", linked" : ", linked " + counts.linkedOutput;
  // The time is the whole build's, not the link's.
  const std::string made =
      counts.made > 0 ? std::to_string(counts.made) + " made by steps, " : std::string();
  std::vector<std::string> lines = {"orlixmake: " + made + std::to_string(counts.compiled) +
                                    " compiled, " + std::to_string(counts.upToDate) +
                                    " up to date, " + std::to_string(counts.failed) + " failed" +
                                    linked + "; the build took " + took + " s"};
  // A workspace goes on linking the projects a failure does not touch, and
  // stops all the same.
  if (counts.failed > 0 && !compile) lines.push_back("orlixmake: build stopped: subcommand failed");
  return lines;
}

}  // namespace orlix
