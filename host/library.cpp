/*
 * Passes what the entry point returns for record through OrlixExtensionOf.
 */
#include "host/library.h"

namespace orlix {

const OrlixExtension* Library::Enter(MakeInterface* record) const {
  return OrlixExtensionOf(entry_(record), record);
}

}  // namespace orlix
