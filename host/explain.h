// Why a File is compiled, in words, for `orlixmake explain` and -d explain.
#ifndef ORLIXMAKE_HOST_EXPLAIN_H_
#define ORLIXMAKE_HOST_EXPLAIN_H_

#include <cstdint>
#include <string>
#include <vector>

#include "host/project_file.h"
#include "orlixmake/abi.h"

namespace orlix {

// A time in nanoseconds since 1970 as local time, to the nanosecond.
std::string FormatTime(int64_t nanoseconds);

// The library's reason for compiling the File whose object is object.
std::string DescribeReason(const OrlixReason& reason, const std::string& object);

// The two commands word by word, the words that differ marked with [ ],
// on two lines ("  was: ...", "  now: ...").
std::string CommandChange(const std::string& before, const std::string& after);

// For a File of configuration whose command changed from before to after:
// each variable its text names whose value stands in after where the
// command differs from before, as CommandChange marks it (words of the
// value that before lacks, or words before held beside or among them that
// after drops), or, where after does not hold the value as it is, whose
// value before does not hold ("$(CFLAGS) is now -O2, which the command it
// was built with does not hold"). An empty value is never named: nothing
// tells where it stood.
std::vector<std::string> VariablesChanged(const ProjectSettings& settings,
                                          const std::string& configuration, const SourceFile& file,
                                          const std::string& before, const std::string& after);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_EXPLAIN_H_
