// Setup: taking the host's settings.
#ifndef ORLIXMAKE_PLUGIN_SETUP_H_
#define ORLIXMAKE_PLUGIN_SETUP_H_

#include <cstddef>
#include <string>

#include "orlixmake/abi.h"
#include "plugin/app.h"

namespace orlix {

// The most the tool search path may hold, its terminator included.
constexpr size_t kSearchPathLimit = 2048;

// Stores the document root, copies the seven strings from assemblerPath to
// toolDir in that order, selects the interface named interfaceName (an
// unknown name keeps the current one), marks the current interface ready,
// keeps what it took as that record's settings (see RecordSettings) and
// puts toolDir at the front of the tools' search path.
// Returns 0, having taken only what came before, for a null root or a string
// without text; 1 otherwise. Throws std::bad_alloc when memory runs out.
int32_t Setup(COrlixMakeApp& app, const MakeSettings& settings);

// The search path with toolDir in front of the entries of oldValue; null
// (unset) or empty gives toolDir alone. toolDir is not added again when it
// is already the first entry. When the whole would exceed kSearchPathLimit
// with its terminator, toolDir is followed by as many whole old entries as
// fit.
std::string SearchPathWithToolDir(const std::string* oldValue, const std::string& toolDir,
                                  char separator);

}  // namespace orlix

#endif  // ORLIXMAKE_PLUGIN_SETUP_H_
