/*
 * Maps names to the host's records; both paths check for text before building a key, so a name
 * without text never matches.
 */
#include "plugin/registry.h"

#include "boundary/host_string.h"

namespace orlix {

void InterfaceRegistry::Register(MakeInterface* record) {
  if (!HoldsText(record->name)) return;
  byName_[std::string(record->name.text)] = record;
}

MakeInterface* InterfaceRegistry::Find(const HostString& name) const {
  if (!HoldsText(name)) return nullptr;
  auto found = byName_.find(std::string(name.text));
  return found == byName_.end() ? nullptr : found->second;
}

}  // namespace orlix
