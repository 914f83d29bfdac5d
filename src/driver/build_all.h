// Building a whole configuration.
#ifndef ORLIXMAKE_DRIVER_BUILD_ALL_H_
#define ORLIXMAKE_DRIVER_BUILD_ALL_H_

#include <cstdint>

#include "driver/context.h"
#include "orlixmake/abi.h"

namespace orlix {

// Hands every File element (any letter case) below "Files" to the tool step
// once, in document order and at any depth, up-to-date ones included with
// execute 0; a File's own children are its parameters and are not walked.
// execute is 1 for every File when rebuildAll is nonzero, else the answer of
// IsOutOfDate. Then hands on the link of the project root.
//
// When the host judges steps (see HostHooks), every File and the link are
// decided first, the host's judgement included, and only then handed on;
// the link then runs when a File runs or the host says so.
//
// The walk, the decisions and every hook stay on the calling thread, in the
// walk's order; up to the context's jobs tools run at once, each reported
// when it has ended, and the link starts once every compile has. Abort, or
// reaching the failure limit, stops the walk before its next element and
// skips the link; tools already running are waited for and reported. Tools
// that outlived the runner's wait are ended before it returns. outcome
// receives how the build ended. Returns 1.
int32_t BuildAll(const DriverContext& context, const char* configuration, int32_t rebuildAll,
                 OrlixOutcome* outcome);

}  // namespace orlix

#endif  // ORLIXMAKE_DRIVER_BUILD_ALL_H_
