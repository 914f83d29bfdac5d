// What a build does to the outputs of its tools beyond running them: finds
// what a command writes, and stamps what a step made so that an edit made
// while it ran is never lost (outputs-posix.cpp, outputs-win32.cpp).
#ifndef ORLIXMAKE_HOST_OUTPUTS_H_
#define ORLIXMAKE_HOST_OUTPUTS_H_

#include <cstdint>
#include <string>

namespace orlix {

// The file a command writes, as its -o names it; "" when it names none.
std::string OutputOf(const std::string& command);

// Sets path's modification time to just before startedAt (the file
// system's present, OwnFile::Touch, taken before the tool started) in the file system's
// granularity, so that a file saved while the tool ran, or in the same tick as the output was
// written, is newer than the output. False when it cannot be set.
bool StampOutput(const std::string& path, int64_t startedAt);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_OUTPUTS_H_
