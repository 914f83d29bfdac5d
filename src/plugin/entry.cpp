// The library's one export, the five entry points it hands out, and the
// extension record. Nothing leaves an entry as an exception: a C host could
// not catch it, and an exception crossing the boundary would end the host.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "depend/cache_file.h"
#include "driver/build_all.h"
#include "driver/build_projects.h"
#include "driver/compile_file.h"
#include "driver/decide.h"
#include "driver/invoke.h"
#include "orlixmake/abi.h"
#include "plugin/app.h"
#include "plugin/project_builds.h"
#include "plugin/setup.h"
#include "runner/job_server.h"

namespace orlix {

namespace {

template <typename Body>
int32_t ZeroOnException(Body body) noexcept {
  try {
    return body();
  } catch (...) {
    return 0;
  }
}

// Once the last view of the files is gone, nothing holds the records'
// numbers: what they no longer use goes, so that a library kept loaded for
// thousands of builds keeps only what its records hold. Called from
// destructors: without the memory for it, the records stay as they are.
void LastViewEnded(COrlixMakeApp& app) noexcept {
  try {
    app.dependencies.records.DropUnusedInputs();
  } catch (...) {
  }
}

// The view of the files for a decision: the build's own when one is under
// way (the host asks from a hook), else a fresh one.
class DecisionView {
 public:
  explicit DecisionView(COrlixMakeApp& app) : app_(app) {
    if (app.buildSnapshot == nullptr) {
      fresh_.reset(new Snapshot(app.disk, &app.dependencies, MessageSinkOf(app), nullptr));
      fresh_->SetMacroQuery(&app.macroQuery);
    }
    snapshot_ = fresh_ != nullptr ? fresh_.get() : app.buildSnapshot;
  }
  ~DecisionView() {
    if (fresh_ == nullptr) return;
    fresh_.reset();
    LastViewEnded(app_);
  }
  DecisionView(const DecisionView&) = delete;
  DecisionView& operator=(const DecisionView&) = delete;
  Snapshot* get() { return snapshot_; }

 private:
  COrlixMakeApp& app_;
  std::unique_ptr<Snapshot> fresh_;
  Snapshot* snapshot_;
};

// One build's view of the files, where a decision asked for from a hook
// finds it.
class BuildView {
 public:
  explicit BuildView(COrlixMakeApp& app) : app_(app), outer_(app.buildSnapshot) {
    snapshot_.emplace(app.disk, &app.dependencies, MessageSinkOf(app), &app.abortFlag);
    snapshot_->SetMacroQuery(&app.macroQuery);
    app.buildSnapshot = &*snapshot_;
  }
  ~BuildView() {
    app_.buildSnapshot = outer_;
    snapshot_.reset();
    if (outer_ == nullptr) LastViewEnded(app_);
  }
  BuildView(const BuildView&) = delete;
  BuildView& operator=(const BuildView&) = delete;
  Snapshot* get() { return &*snapshot_; }

 private:
  COrlixMakeApp& app_;
  Snapshot* outer_;
  std::optional<Snapshot> snapshot_;
};

int32_t Decide(const char* configuration, const ProjectNode* node, Reason* reason) {
  COrlixMakeApp& app = TheApp();
  DecisionView view(app);
  DriverContext context = DriverContextOf(app, view.get());
  return Decider(context, *view.get()).IsOutOfDate(configuration, node, reason);
}

int32_t ORLIXMAKE_CALL SetupEntry(const MakeSettings* settings) {
  return ZeroOnException([&] { return settings ? Setup(TheApp(), *settings) : 0; });
}

int32_t ORLIXMAKE_CALL IsOutOfDateEntry(const char* configuration, const ProjectNode* node) {
  // Out of memory, compiling is the safe way to be wrong: "current" could
  // leave a stale object in the build.
  try {
    return Decide(configuration, node, nullptr);
  } catch (...) {
    return 1;
  }
}

// Runs a build entry's body, keeping how it ended for lastOutcome: the
// body's outcome, or UNFINISHED when it answered 0 or threw.
template <typename Body>
int32_t KeepingOutcome(Body body) noexcept {
  COrlixMakeApp& app = TheApp();
  app.lastOutcome = OrlixOutcome{};
  OrlixOutcome outcome = {};
  const bool outer = app.building;
  app.building = true;
  const int32_t answer = ZeroOnException([&] { return body(&outcome); });
  app.building = outer;
  app.lastOutcome = outcome;
  if (answer == 0) app.lastOutcome.state = ORLIXMAKE_OUTCOME_UNFINISHED;
  return answer;
}

int32_t ORLIXMAKE_CALL CompileFileEntry(const char* configuration, const ProjectNode* fileNode) {
  return KeepingOutcome([&](OrlixOutcome* outcome) {
    COrlixMakeApp& app = TheApp();
    if (configuration == nullptr || fileNode == nullptr || !ReadyToBuild(app)) return 0;
    // Taken before the compile, so that what changes while it runs is not
    // taken for what it read.
    DecisionView view(app);
    return CompileFile(DriverContextOf(app, view.get()), configuration, fileNode, outcome);
  });
}

int32_t ORLIXMAKE_CALL BuildAllEntry(const char* configuration, int32_t rebuildAll) {
  return KeepingOutcome([&](OrlixOutcome* outcome) {
    COrlixMakeApp& app = TheApp();
    if (configuration == nullptr || !ReadyToBuild(app)) return 0;
    BuildView view(app);
    return BuildAll(DriverContextOf(app, view.get()), configuration, rebuildAll, outcome);
  });
}

int32_t ORLIXMAKE_CALL BuildProjectsEntry(const OrlixProjectBuild* builds, int32_t count) {
  return KeepingOutcome([&](OrlixOutcome* outcome) {
    COrlixMakeApp& app = TheApp();
    if (builds == nullptr || count < 1) return 0;
    BuildView view(app);
    std::vector<ProjectBuild> projects;
    if (!ProjectBuildsOf(app, builds, count, view.get(), &projects)) return 0;
    return BuildProjects(projects, outcome);
  });
}

int32_t ORLIXMAKE_CALL AbortEntry() {
  return ZeroOnException([&] {
    COrlixMakeApp& app = TheApp();
    return Abort(app.runners, app.abortFlag);
  });
}

int32_t ORLIXMAKE_CALL SetBuildOptionsEntry(int32_t jobs, int32_t failureLimit) {
  if (jobs < 1 || failureLimit < 0) return 0;
  BuildOptions& options = TheApp().options;
  options.jobs = jobs;
  options.failureLimit = failureLimit;
  return 1;
}

int32_t ORLIXMAKE_CALL SetSkipEmptyAnswersEntry(int32_t skip) {
  TheApp().options.skipEmptyAnswers = skip != 0;
  return 1;
}

int32_t ORLIXMAKE_CALL ExplainEntry(const char* configuration, const ProjectNode* node,
                                    OrlixReason* out) {
  // The path stays the library's until the next call.
  static std::string path;
  try {
    Reason reason;
    int32_t answer = Decide(configuration, node, &reason);
    if (out != nullptr) {
      path = reason.path;
      *out = ReasonForHost(reason);
      out->path = path.c_str();
    }
    return answer;
  } catch (...) {
    return 1;
  }
}

int32_t ORLIXMAKE_CALL SetMessageHookEntry(OrlixMessageFn hook) {
  COrlixMakeApp& app = TheApp();
  app.messageHook = hook;
  app.contextMessageHook = nullptr;
  app.messageContext = nullptr;
  return 1;
}

int32_t ORLIXMAKE_CALL SetContextMessageHookEntry(OrlixContextMessageFn hook, void* context) {
  COrlixMakeApp& app = TheApp();
  app.messageHook = nullptr;
  app.contextMessageHook = hook;
  app.messageContext = hook != nullptr ? context : nullptr;
  return 1;
}

int32_t ORLIXMAKE_CALL SetHostHooksEntry(MakeInterface* record, const OrlixHostHooks* hooks) {
  return ZeroOnException([&] {
    if (record == nullptr) return 0;
    COrlixMakeApp& app = TheApp();
    // A host built against an older header hands a shorter record; what it
    // does not have stays null.
    OrlixHostHooks copy = {};
    if (hooks != nullptr) {
      const size_t size = std::min<size_t>(hooks->size, sizeof copy);
      std::memcpy(&copy, hooks, size);
    }
    if (copy.prepareCommand == nullptr || copy.reportOutput == nullptr) {
      app.hostHooks.erase(record);
    } else {
      app.hostHooks[record] = copy;
    }
    return 1;
  });
}

int32_t ORLIXMAKE_CALL LastOutcomeEntry(OrlixOutcome* outcome) {
  if (outcome == nullptr) return 0;
  *outcome = TheApp().lastOutcome;
  return 1;
}

int32_t ORLIXMAKE_CALL SetRemoveFailedOutputsEntry(int32_t remove) {
  TheApp().options.removeFailedOutputs = remove != 0;
  return 1;
}

const ProjectNode* ORLIXMAKE_CALL ReportedNodeEntry() { return TheApp().reportedNode; }

int32_t ORLIXMAKE_CALL SaveCacheEntry(OrlixWriteFn write, void* context) {
  return ZeroOnException([&] {
    DependencyCache& cache = TheApp().dependencies;
    if (!cache.changed || write == nullptr) return 0;
    cache.keptByHost = true;
    const std::string bytes = TakeImage(&cache);
    if (bytes.empty()) return 0;  // too large to be one image: not kept
    for (size_t at = 0; at < bytes.size(); at += INT32_MAX) {
      write(context, bytes.data() + at,
            static_cast<int32_t>(std::min<size_t>(bytes.size() - at, INT32_MAX)));
    }
    cache.changed = false;
    return 1;
  });
}

// Loads the cache image in bytes, unless a build is under way (a hook
// calls): its decisions and records number the cache's paths as they are.
int32_t LoadInto(COrlixMakeApp& app, const char* data, int64_t size, CacheBytes bytes) {
  if (data == nullptr || size < 0 || static_cast<uint64_t>(size) > SIZE_MAX || app.building)
    return 0;
  app.dependencies.keptByHost = true;
  if (LoadCache(data, static_cast<size_t>(size), &app.dependencies, bytes)) return 1;
  // The host's bytes are of no use: what it keeps is replaced at its next save.
  app.dependencies.Changed();
  return 0;
}

int32_t ORLIXMAKE_CALL LoadCacheEntry(const char* data, int32_t size) {
  return ZeroOnException([&] { return LoadInto(TheApp(), data, size, CacheBytes::kCopy); });
}

int32_t ORLIXMAKE_CALL LoadCacheInPlaceEntry(const char* data, int64_t size) {
  return ZeroOnException([&] { return LoadInto(TheApp(), data, size, CacheBytes::kInPlace); });
}

int32_t ORLIXMAKE_CALL SetJobServerEntry(const char* auth) {
  return ZeroOnException([&] {
    COrlixMakeApp& app = TheApp();
    // The build under way holds the jobserver's tokens.
    if (app.building) return 0;
    app.jobServer.reset();
    if (auth == nullptr || *auth == '\0') return 1;
    app.jobServer = JobServer::Open(auth);
    return app.jobServer != nullptr ? 1 : 0;
  });
}

const OrlixExtension kExtension = {
    sizeof(OrlixExtension),
    ORLIXMAKE_ABI_VERSION,
    SetBuildOptionsEntry,
    SetSkipEmptyAnswersEntry,
    ExplainEntry,
    SetMessageHookEntry,
    ORLIXMAKE_VERSION,
    ReportedNodeEntry,
    SaveCacheEntry,
    LoadCacheEntry,
    ORLIXMAKE_EXTENSION_MAGIC,
    SetContextMessageHookEntry,
    SetHostHooksEntry,
    LastOutcomeEntry,
    SetRemoveFailedOutputsEntry,
    BuildProjectsEntry,
    SetJobServerEntry,
    LoadCacheInPlaceEntry,
};

}  // namespace

}  // namespace orlix

extern "C" ORLIXMAKE_EXPORT void* ORLIXMAKE_CALL OrlixMakeEntry(MakeInterface* record) {
  using namespace orlix;
  if (record == nullptr) return nullptr;
  record->setup = SetupEntry;
  record->isOutOfDate = IsOutOfDateEntry;
  record->compileFile = CompileFileEntry;
  record->buildAll = BuildAllEntry;
  record->abort = AbortEntry;
  COrlixMakeApp& app = TheApp();
  app.current = record;
  try {
    app.registry.Register(record);
  } catch (...) {
    // Out of memory: the record is filled and current, but not filed.
    return nullptr;
  }
  return const_cast<OrlixExtension*>(&kExtension);
}
