// The library as an IDE keeps it, in two runs: loaded, built with once and
// unloaded CYCLES times (an IDE that reloads its plug-ins), then loaded once
// for BUILDS builds, each after an edit of the header its one source
// includes. Prints the median load and unload times and the resident
// memory of the process as it goes; asserts nothing.
//   reload [CYCLES BUILDS]
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "host/document.h"
#include "orlixmake/abi.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

HostString Text(const char* text) {
  return HostString{const_cast<char*>(text), static_cast<uint32_t>(std::strlen(text) + 1),
                    static_cast<uint32_t>(std::strlen(text))};
}

// The commands run as composed: touch writes the object.
HostString* ORLIXMAKE_CALL Prepare(HostString* command, const char*, const ProjectNode*, int32_t) {
  return command;
}
void ORLIXMAKE_CALL Report(const char*, int32_t, uint32_t, uint32_t) {}

long ResidentKilobytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE) / 1024;
}

// A header of its own each time, older than the object: the record of a.o
// no longer holds it, and a.c is compiled.
void Edit(int n) {
  std::ofstream("a.h") << "int edit" << n << ";\n";
  const std::filesystem::file_time_type past =
      fs::last_write_time("a.c") - std::chrono::hours(24) + std::chrono::seconds(n);
  fs::last_write_time("a.h", past);
}

struct Loaded {
  void* handle = nullptr;
  MakeInterface record{};
};

void Load(const std::string& path, ProjectNode* root, Loaded* loaded) {
  loaded->handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (loaded->handle == nullptr) {
    std::fprintf(stderr, "reload: %s\n", dlerror());
    std::exit(1);
  }
  auto entry = reinterpret_cast<OrlixMakeEntryFn>(dlsym(loaded->handle, "OrlixMakeEntry"));
  loaded->record = MakeInterface{};
  loaded->record.name = Text("reload");
  loaded->record.prepareCommand = Prepare;
  loaded->record.reportOutput = Report;
  entry(&loaded->record);
  MakeSettings settings{};
  settings.compilerPath = settings.altCompilerPath = settings.assemblerPath = settings.linkerPath =
      Text("touch");
  settings.projectDir = settings.extraDir = settings.toolDir = Text(".");
  settings.interfaceName = Text("reload");
  settings.projectRoot = root;
  loaded->record.setup(&settings);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int cycles = argc > 1 ? std::atoi(argv[1]) : 100;
  const int builds = argc > 2 ? std::atoi(argv[2]) : 5000;
  const std::string library =
      fs::canonical("/proc/self/exe").parent_path().string() + "/liborlixmake.so";
  const fs::path dir = fs::temp_directory_path() / ("orlixmake-reload-" + std::to_string(getpid()));
  fs::create_directories(dir / "Debug");
  fs::current_path(dir);
  std::ofstream("a.c") << "#include \"a.h\"\n";

  orlix::Document doc;
  auto add = [&doc](ProjectNode* parent, const char* name,
                    std::initializer_list<std::pair<const char*, const char*>> attributes) {
    ProjectNode* node = doc.Add(parent, name);
    for (const auto& a : attributes) doc.SetAttribute(node, a.first, a.second);
    return node;
  };
  ProjectNode* root = add(nullptr, "OrlixProject", {});
  add(add(root, "Files", {}), "File",
      {{"FileType", "1"}, {"RelativePath", "a.c"}, {"Output", "a.o"}});
  add(add(root, "Configurations", {}), "Configuration",
      {{"Name", "Debug"}, {"CParam", "Debug/a.o"}, {"LinkParam", "Debug/app"}});

  std::vector<double> loads, unloads;
  long first = 0;
  for (int i = 0; i < cycles; ++i) {
    Edit(i);
    Loaded loaded;
    Clock::time_point start = Clock::now();
    Load(library, root, &loaded);
    loads.push_back(Milliseconds(Clock::now() - start));
    loaded.record.buildAll("Debug", 0);
    start = Clock::now();
    dlclose(loaded.handle);
    unloads.push_back(Milliseconds(Clock::now() - start));
    if (i == 0) first = ResidentKilobytes();
  }
  std::printf(
      "%d loads, a build each: load %.3f ms, unload %.3f ms (medians); resident %ld KB "
      "after the first, %ld KB after the last\n",
      cycles, Median(loads), Median(unloads), first, ResidentKilobytes());

  Loaded loaded;
  Load(library, root, &loaded);
  for (int i = 1; i <= builds; ++i) {
    Edit(cycles + i);
    loaded.record.buildAll("Debug", 0);
    if (i % 1000 == 0 || i == builds)
      std::printf("one load, %d builds of an edited header: resident %ld KB\n", i,
                  ResidentKilobytes());
  }
  dlclose(loaded.handle);
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
  return 0;
}
