// The host's interface records, filed by name.
#ifndef ORLIXMAKE_PLUGIN_REGISTRY_H_
#define ORLIXMAKE_PLUGIN_REGISTRY_H_

#include <map>
#include <string>

#include "orlixmake/abi.h"

namespace orlix {

// Keys are owned copies of the names, ordered and compared byte by byte with
// letter case kept. The records stay the host's.
class InterfaceRegistry {
 public:
  // Files record under its name; a later record of the same name replaces it.
  // A record whose name holds no text is not filed.
  void Register(MakeInterface* record);
  // The record filed under name, or null (also for a name without text).
  MakeInterface* Find(const HostString& name) const;
  void Clear() { byName_.clear(); }

 private:
  std::map<std::string, MakeInterface*> byName_;
};

}  // namespace orlix

#endif  // ORLIXMAKE_PLUGIN_REGISTRY_H_
