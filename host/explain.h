// Why a File is compiled, in words, for `orlixmake explain` and -d explain.
#ifndef ORLIXMAKE_HOST_EXPLAIN_H_
#define ORLIXMAKE_HOST_EXPLAIN_H_

#include <cstdint>
#include <string>

#include "orlixmake/abi.h"

namespace orlix {

// A time in nanoseconds since 1970 as local time, to the nanosecond.
std::string FormatTime(int64_t nanoseconds);

// The library's reason for compiling the File whose object is object.
std::string DescribeReason(const OrlixReason& reason, const std::string& object);

// The two commands word by word, the words that differ marked with [ ],
// on two lines ("  was: ...", "  now: ...").
std::string CommandChange(const std::string& before, const std::string& after);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_EXPLAIN_H_
