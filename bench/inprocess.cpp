// A no-op check inside one process, as an IDE that keeps the library loaded
// makes one after each save: the first check fills the library's cache, the
// ones after it are timed. Prints the median; asserts nothing.
//   inprocess PROJECT_DIR [RUNS]
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/document.h"
#include "host/engine.h"
#include "host/library.h"
#include "host/project_file.h"

namespace {

int outOfDate = 0;
HostString empty{};

HostString* ORLIXMAKE_CALL Prepare(HostString*, const char*, const ProjectNode* node,
                                   int32_t execute) {
  if (execute && std::string(node->name.text) != "OrlixProject") ++outOfDate;
  return &empty;  // nothing runs
}

void ORLIXMAKE_CALL Report(const char*, int32_t, uint32_t, uint32_t) {}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || chdir(argv[1]) != 0) {
    std::fprintf(stderr, "usage: inprocess PROJECT_DIR [RUNS]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::atoi(argv[2]) : 20;
  orlix::ProjectFile project;
  std::string error;
  if (!orlix::LoadProjectFile("bench.oxp", &project, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::unique_ptr<orlix::Library> library = orlix::Library::Load(&error);
  if (library == nullptr) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  orlix::TextPool texts;
  MakeInterface record = {};
  record.name = texts.Add("bench");
  record.prepareCommand = Prepare;
  record.reportOutput = Report;
  const OrlixExtension* extension = library->Enter(&record);
  MakeSettings settings = orlix::SettingsFor(project, &texts);
  settings.interfaceName = texts.Add("bench");
  if (record.setup(&settings) != 1 || !ORLIXMAKE_OFFERS(extension, setSkipEmptyAnswers)) return 1;
  extension->setSkipEmptyAnswers(1);

  record.buildAll("Debug", 0);  // fills the cache
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    outOfDate = 0;
    auto start = std::chrono::steady_clock::now();
    record.buildAll("Debug", 0);
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(times.begin(), times.end());
  std::printf("%.3f ms (%d out of date)\n", times[times.size() / 2], outOfDate);
  return 0;
}
