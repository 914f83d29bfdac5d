#include "plugin/app.h"

namespace orlix {

namespace {
// Static storage: constructed when the library is loaded, destroyed when it
// is unloaded. Destruction empties the registry, ends a child that still
// runs and frees the strings; the host's records are left alone.
COrlixMakeApp theApp;
}  // namespace

COrlixMakeApp& TheApp() { return theApp; }

}  // namespace orlix
