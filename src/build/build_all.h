// Building a whole configuration.
#ifndef ORLIXMAKE_BUILD_BUILD_ALL_H_
#define ORLIXMAKE_BUILD_BUILD_ALL_H_

#include <cstdint>

#include "orlixmake/abi.h"
#include "plugin/app.h"

namespace orlix {

// Hands every File element (any letter case) below "Files" to InvokeTool
// once, in document order and at any depth, up-to-date ones included with
// execute 0; a File's own children are its parameters and are not walked.
// execute is 1 for every File when rebuildAll is nonzero, else the answer of
// IsOutOfDate. Then hands on the link of the project root. Abort stops the
// walk before its next element and skips the link. The walk holds its state
// on the heap, whatever the nesting depth. Returns 1; 0 for a null
// configuration and before a successful Setup, running nothing.
int32_t BuildAll(COrlixMakeApp& app, const char* configuration, int32_t rebuildAll);

}  // namespace orlix

#endif  // ORLIXMAKE_BUILD_BUILD_ALL_H_
