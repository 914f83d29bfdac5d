#include "host/host_files.h"

namespace orlix {

namespace {
const char kPrefix[] = ".orlixmake_";
}  // namespace

HostFiles HostFilesIn(const std::string& configurationDir) {
  const std::string in = configurationDir + "/" + kPrefix;
  return HostFiles{in + "log", in + "lock", in + "checked", in + "deps"};
}

bool IsHostFileName(const std::string& name) {
  return name.compare(0, sizeof kPrefix - 1, kPrefix) == 0;
}

}  // namespace orlix
