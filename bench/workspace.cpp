// A full build of a workspace through the library, three ways in turn: the
// projects one BuildAll after another (each with every job), all of them
// in one buildProjects run, and ninja over the same commands. The
// workspace is generated: one library of LIB sources and PROGRAMS programs
// of SOURCES sources each, which link it. Prints minimums and medians;
// asserts nothing.
//   workspace [LIB PROGRAMS SOURCES RUNS]
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/document.h"
#include "orlixmake/abi.h"

namespace fs = std::filesystem;

namespace {

// One project: its document, its record and the commands its host answers.
struct Project {
  std::string name;
  std::string dir;     // absolute, with a final '/'
  std::string output;  // what its link writes, from its directory
  // Both paths are relative to dir. Only WriteNinja reads this list, for one compile edge per
  // pair.
  std::vector<std::pair<std::string, std::string>> compiles;  // source, object
  orlix::Document doc;
  ProjectNode* root = nullptr;
  MakeInterface record{};
  // Keyed by node address: each File node maps to its compile command and the root to the link or
  // archive command.
  std::map<const ProjectNode*, std::string> commands;
  // Prepare hands out a pointer to answerRecord, which points into answer, so both live here
  // rather than on its stack. The next Prepare for the same project overwrites them.
  std::string answer;
  HostString answerRecord{};
  // A deque, because push_back leaves the existing strings where they are. A vector would move
  // them when it grows, and a short string that holds its characters inline would leave its
  // HostString dangling.
  std::deque<std::string> texts;  // what the settings point into
};

// Keeps a copy of text in p and describes that copy. The length leaves out the terminator and the
// allocation counts it: "gcc" gives length 3, allocated 4.
HostString Text(Project& p, const std::string& text) {
  p.texts.push_back(text);
  std::string& kept = p.texts.back();
  return HostString{&kept[0], static_cast<uint32_t>(kept.size() + 1),
                    static_cast<uint32_t>(kept.size())};
}

// Ignores the command the library composed and answers with the one Generate stored for this node.
// The context is the Project that Register put in the hooks.
HostString* ORLIXMAKE_CALL Prepare(void* context, HostString*, const char*, const ProjectNode* node,
                                   int32_t) {
  Project& p = *static_cast<Project*>(context);
  p.answer = p.commands[node];
  p.answerRecord = HostString{&p.answer[0], static_cast<uint32_t>(p.answer.size() + 1),
                              static_cast<uint32_t>(p.answer.size())};
  return &p.answerRecord;
}

// Counts failed tools over both library ways and all runs, and decides the exit status. A failure
// of ninja ends main directly instead.
int failures = 0;
void ORLIXMAKE_CALL Report(void*, const ProjectNode*, const char* output, int32_t, uint32_t,
                           uint32_t exitCode) {
  if (exitCode != 0) {
    ++failures;
    std::fprintf(stderr, "%s", output);
  }
}

// The temporary stream is destroyed at the end of the statement, so the file is written out and
// closed before the call returns.
void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Lays out project's sources, document and commands; a program's first
// source calls the library.
void Generate(Project& p, bool library, int sources, const std::string& libraryArchive) {
  fs::create_directories(p.dir + "src");
  fs::create_directories(p.dir + "Debug");
  p.root = p.doc.Add(nullptr, "OrlixProject");
  ProjectNode* files = p.doc.Add(p.root, "Files");
  ProjectNode* configuration = p.doc.Add(p.doc.Add(p.root, "Configurations"), "Configuration");
  p.doc.SetAttribute(configuration, "Name", "Debug");
  p.doc.SetAttribute(configuration, "CParam", "-c");
  p.doc.SetAttribute(configuration, "LinkParam", "-o");
  std::string objects;
  for (int i = 0; i < sources; ++i) {
    const std::string name = p.name + "_" + std::to_string(i);
    // The project's name is part of each function's name, so a program's app0_0 never clashes with
    // the library's lib_0 at link time. Source 0 multiplies by 3, source 1 by 4.
    std::string text = "int " + name + "(int x) { return x * " + std::to_string(i + 3) + "; }\n";
    // This call makes the program's link really need the archive, and so the library must be built
    // before any program.
    if (!library && i == 0) text += "int lib_0(int);\nint main(void) { return lib_0(0); }\n";
    Write(p.dir + "src/" + name + ".c", text);
    ProjectNode* file = p.doc.Add(files, "File");
    p.doc.SetAttribute(file, "FileType", "1");
    p.doc.SetAttribute(file, "RelativePath", ("src/" + name + ".c").c_str());
    p.doc.SetAttribute(file, "Output", (name + ".o").c_str());
    p.compiles.emplace_back("src/" + name + ".c", "Debug/" + name + ".o");
    p.commands[file] = "gcc -O2 -c src/" + name + ".c -o Debug/" + name + ".o";
    objects += " Debug/" + name + ".o";
  }
  p.output = library ? "Debug/libws.a" : "Debug/" + p.name;
  // The archive stands after the objects because a linker that reads left to right takes from it
  // only what earlier objects still lack. Its path is relative to the program's directory, where
  // the command runs.
  p.commands[p.root] = library ? "ar rcs " + p.output + objects
                               : "gcc -o " + p.output + objects + " " + libraryArchive;
}

// Files p's record, with hooks that answer its commands.
void Register(Project& p, OrlixMakeEntryFn entry) {
  // This must be the first text added: SetUp keeps element 0 and drops the rest.
  p.record.name = Text(p, p.name);
  const OrlixExtension* extension = static_cast<const OrlixExtension*>(entry(&p.record));
  // The hooks hold p's address, so a Project must not move after this. main keeps each one behind
  // a unique_ptr for that reason.
  const OrlixHostHooks hooks = {sizeof(OrlixHostHooks), &p, Prepare, Report, nullptr, 0};
  extension->setHostHooks(&p.record, &hooks);
}

// Runs once per project at the start and again before each BuildAll. Each call drops the texts of
// the previous one, so the settings handed over earlier must no longer be in use.
void SetUp(Project& p) {
  p.texts.resize(1);  // the record's name stays
  MakeSettings settings = {};
  settings.compilerPath = Text(p, "gcc");
  settings.altCompilerPath = Text(p, "g++");
  settings.assemblerPath = Text(p, "as");
  settings.linkerPath = Text(p, "gcc");
  settings.projectDir = Text(p, p.dir);
  settings.extraDir = Text(p, p.dir);
  settings.toolDir = Text(p, "/usr/bin");
  settings.interfaceName = Text(p, p.name);
  settings.projectRoot = p.root;
  p.record.setup(&settings);
}

// Removes the outputs and ninja's own records, so that ninja finds nothing up to date. Sources and
// build.ninja stay. Callers run it before they start the clock.
void Clean(std::vector<std::unique_ptr<Project>>& projects, const std::string& root) {
  for (auto& p : projects) {
    fs::remove_all(p->dir + "Debug");
    fs::create_directories(p->dir + "Debug");
  }
  fs::remove(root + ".ninja_log");
  fs::remove(root + ".ninja_deps");
}

double Seconds(const std::chrono::steady_clock::time_point& since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The same commands for ninja, each run in its project's directory.
void WriteNinja(const std::vector<std::unique_ptr<Project>>& projects, const std::string& root) {
  // Ninja runs in root and names files from there, as in lib/Debug/lib_0.o, while each command
  // first changes to its project's directory and uses the shorter Debug/lib_0.o. That is why dir,
  // src and obj are passed separately.
  std::string text =
      "rule cc\n  command = cd $dir && gcc -O2 -c $src -o $obj\n"
      "rule link\n  command = cd $dir && $cmd\n";
  for (const auto& p : projects) {
    std::string inputs;
    for (const auto& compile : p->compiles) {
      text += "build " + p->name + "/" + compile.second + ": cc " + p->name + "/" + compile.first +
              "\n  dir = " + p->name + "\n  src = " + compile.first +
              "\n  obj = " + compile.second + "\n";
      inputs += " " + p->name + "/" + compile.second;
    }
    // The library is the first project. Every other link lists its archive as an input, so ninja
    // finishes lib/Debug/libws.a before it links app0/Debug/app0.
    const bool library = p.get() == projects.front().get();
    text += "build " + p->name + "/" + p->output + ": link" + inputs +
            (library ? "" : " lib/" + projects.front()->output) + "\n  dir = " + p->name +
            "\n  cmd = " + p->commands.at(p->root) + "\n";
  }
  Write(root + "build.ninja", text);
}

// Takes a copy, so the sort leaves the caller's order alone. It needs at least one time; for an
// even count the median is the upper of the middle two, index 2 of 4.
void Print(const char* name, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  std::printf("%-28s min %7.3f s  median %7.3f s\n", name, times.front(), times[times.size() / 2]);
}

}  // namespace

int main(int argc, char** argv) {
  const int libSources = argc > 1 ? std::atoi(argv[1]) : 200;
  const int programs = argc > 2 ? std::atoi(argv[2]) : 20;
  const int sources = argc > 3 ? std::atoi(argv[3]) : 10;
  const int runs = argc > 4 ? std::atoi(argv[4]) : 3;
  const int jobs = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  const std::string root = (fs::temp_directory_path() / "orlixmake-workspace-bench/").string();
  // Clears what an earlier run that ended early may have left.
  fs::remove_all(root);

  // The library is looked for beside this executable, whatever the current directory is.
  const std::string self = fs::canonical("/proc/self/exe").parent_path().string();
  void* handle = dlopen((self + "/liborlixmake.so").c_str(), RTLD_NOW);
  if (handle == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  auto entry = reinterpret_cast<OrlixMakeEntryFn>(dlsym(handle, "OrlixMakeEntry"));

  std::vector<std::unique_ptr<Project>> projects;
  // Starting at -1 puts the library at index 0, which onLibrary and WriteNinja both rely on. The
  // default of 20 programs makes 21 projects.
  for (int k = -1; k < programs; ++k) {
    projects.emplace_back(new Project);
    Project& p = *projects.back();
    p.name = k < 0 ? "lib" : "app" + std::to_string(k);
    p.dir = root + p.name + "/";
    Generate(p, k < 0, k < 0 ? libSources : sources, "../lib/Debug/libws.a");
    Register(p, entry);
    SetUp(p);
  }
  WriteNinja(projects, root);
  MakeInterface probe{};
  const OrlixExtension* extension = static_cast<const OrlixExtension*>(entry(&probe));
  // The same job count goes to ninja's -j below, so the ways compare at equal width.
  extension->setBuildOptions(jobs, 0);

  std::vector<OrlixProjectBuild> builds;
  // An index into builds: each program names entry 0, the library, as the one project it depends
  // on. The library itself passes a count of 0.
  const int32_t onLibrary[] = {0};
  for (size_t i = 0; i < projects.size(); ++i)
    builds.push_back(
        {&projects[i]->record, "Debug", 1, i == 0 ? 0 : 1, onLibrary, projects[i]->dir.c_str()});

  std::printf("workspace: a library of %d sources, %d programs of %d, -j%d, %d runs\n", libSources,
              programs, sources, jobs, runs);
  std::vector<double> oneByOne, together, ninja;
  for (int run = 0; run < runs; ++run) {
    Clean(projects, root);
    auto start = std::chrono::steady_clock::now();
    for (auto& p : projects) {
      SetUp(*p);  // each BuildAll builds the project of the last Setup
      if (chdir(p->dir.c_str()) != 0) return 1;
      p->record.buildAll("Debug", 1);
    }
    oneByOne.push_back(Seconds(start));

    Clean(projects, root);
    start = std::chrono::steady_clock::now();
    // Uses the settings that the loop above last gave each record. The directories come from
    // builds, so the chdir calls above do not matter here.
    extension->buildProjects(builds.data(), static_cast<int32_t>(builds.size()));
    together.push_back(Seconds(start));

    Clean(projects, root);
    start = std::chrono::steady_clock::now();
    if (std::system(("ninja -C " + root + " -j" + std::to_string(jobs) + " > /dev/null").c_str()) !=
        0)
      return 1;
    ninja.push_back(Seconds(start));
  }
  Print("BuildAll, project by project", oneByOne);
  Print("buildProjects, one run", together);
  Print("ninja", ninja);
  if (failures > 0) std::printf("%d tools failed\n", failures);
  fs::remove_all(root);
  return failures == 0 ? 0 : 1;
}
