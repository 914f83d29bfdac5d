#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "host/library.h"

namespace orlix {

std::string ProgramDirectory() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  std::string self(buffer, n > 0 ? static_cast<size_t>(n) : 0);
  return self.substr(0, self.rfind('/') + 1);
}

std::unique_ptr<Library> Library::Load(std::string* error) {
  // Beside the program in the build tree; where it is installed, relative
  // to where the program is; last, wherever the system's search finds it.
  const std::string self = ProgramDirectory();
  std::string tried;
  for (const std::string& path :
       {self + "liborlixmake.so.1", self + ORLIXMAKE_LIBDIR_FROM_BINDIR "/liborlixmake.so.1",
        std::string("liborlixmake.so.1")}) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      tried += (tried.empty() ? "" : ", ") + path;
      continue;
    }
    auto entry = reinterpret_cast<OrlixMakeEntryFn>(dlsym(handle, "OrlixMakeEntry"));
    if (entry != nullptr) return std::unique_ptr<Library>(new Library(handle, entry));
    dlclose(handle);
    tried += (tried.empty() ? "" : ", ") + path + " (no OrlixMakeEntry)";
  }
  *error = "orlixmake: error: cannot load the OrlixMake library (tried " + tried + ")";
  return nullptr;
}

Library::~Library() { dlclose(handle_); }

}  // namespace orlix
