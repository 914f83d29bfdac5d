// Whether a File element must be compiled.
#ifndef ORLIXMAKE_DEPEND_OUT_OF_DATE_H_
#define ORLIXMAKE_DEPEND_OUT_OF_DATE_H_

#include <cstdint>

#include "orlixmake/abi.h"

namespace orlix {

// 1 when node is a File (any letter case) of FileType 1, 2 or 3 whose object
// file, the configuration's directory then its "Output", is missing or cannot
// be opened, or is older than the "RelativePath" source or a file the source
// reaches through include directives (strictly newer counts, at the precision
// the file system keeps). 1 for the project root ("OrlixProject", any letter
// case), without looking at any file. 0 otherwise, and for a null argument.
// Relative paths resolve against the current directory; nothing is cached
// between calls.
int32_t IsOutOfDate(const char* configuration, const ProjectNode* node);

}  // namespace orlix

#endif  // ORLIXMAKE_DEPEND_OUT_OF_DATE_H_
