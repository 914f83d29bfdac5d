// What the runner costs per tool, next to a bare spawn and wait of the same
// program, what of it the watchdog takes, and how fast it captures output. Prints figures; asserts
// nothing.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "runner/single_cmder.h"
#include "runner/watchdog.h"

extern char** environ;

namespace {

std::string ToolPath() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  std::string self(buffer, n > 0 ? static_cast<size_t>(n) : 0);
  return self.substr(0, self.rfind('/') + 1) + "omtool";
}

void SpawnAndWait(char* const* argv) {
  pid_t pid;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) == 0) waitpid(pid, nullptr, 0);
}

void BareSpawn(benchmark::State& state) {
  char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
  for (auto _ : state) SpawnAndWait(argv);
}
BENCHMARK(BareSpawn)->UseRealTime();

void BareSpawnThroughShell(benchmark::State& state) {
  char* argv[] = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"),
                  const_cast<char*>("/bin/true"), nullptr};
  for (auto _ : state) SpawnAndWait(argv);
}
BENCHMARK(BareSpawnThroughShell)->UseRealTime();

void RunnerRun(benchmark::State& state) {
  orlix::CSingleCmder runner;
  for (auto _ : state) runner.Run("/bin/true", nullptr, nullptr);
}
BENCHMARK(RunnerRun)->UseRealTime();

// What the watchdog adds to each tool: finding it, the registration the
// tool sends before it execs, and the unregistration before it is reaped.
void WatchdogPerTool(benchmark::State& state) {
  // A runner keeps the watchdog between its tools.
  std::shared_ptr<orlix::Watchdog> kept = orlix::Watchdog::Shared();
  for (auto _ : state) {
    std::shared_ptr<orlix::Watchdog> watchdog = orlix::Watchdog::Shared();
    orlix::Watchdog::RegisterSelf(watchdog->descriptor());
    watchdog->Unregister(getpid());
  }
}
BENCHMARK(WatchdogPerTool)->UseRealTime();

void RunnerCapture64MiB(benchmark::State& state) {
  const int64_t kBytes = int64_t{64} << 20;
  std::string command = "exec " + ToolPath() + " out " + std::to_string(kBytes);
  orlix::CSingleCmder runner;
  for (auto _ : state) {
    runner.Run(command.c_str(), nullptr, nullptr);
    if (static_cast<int64_t>(runner.GetOutput().size()) != kBytes)
      state.SkipWithError("short output");
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(RunnerCapture64MiB)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
