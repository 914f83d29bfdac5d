// The library's one export, the five entry points it hands out, and the
// extension record. Nothing leaves an entry as an exception: a C host could
// not catch it, and an exception crossing the boundary would end the host.
#include "driver/build_all.h"
#include "driver/compile_file.h"
#include "driver/invoke.h"
#include "depend/out_of_date.h"
#include "orlixmake/abi.h"
#include "plugin/app.h"
#include "plugin/setup.h"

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

int32_t ORLIXMAKE_CALL SetupEntry(const MakeSettings* settings) {
  return ZeroOnException([&] { return settings ? Setup(TheApp(), *settings) : 0; });
}

int32_t ORLIXMAKE_CALL IsOutOfDateEntry(const char* configuration, const ProjectNode* node) {
  // Out of memory, compiling is the safe way to be wrong: "current" could
  // leave a stale object in the build.
  try {
    return IsOutOfDate(configuration, node);
  } catch (...) {
    return 1;
  }
}

int32_t ORLIXMAKE_CALL CompileFileEntry(const char* configuration, const ProjectNode* fileNode) {
  return ZeroOnException([&] {
    COrlixMakeApp& app = TheApp();
    if (configuration == nullptr || fileNode == nullptr || !ReadyToBuild(app)) return 0;
    return CompileFile(DriverContextOf(app), configuration, fileNode);
  });
}

int32_t ORLIXMAKE_CALL BuildAllEntry(const char* configuration, int32_t rebuildAll) {
  return ZeroOnException([&] {
    COrlixMakeApp& app = TheApp();
    if (configuration == nullptr || !ReadyToBuild(app)) return 0;
    return BuildAll(DriverContextOf(app), configuration, rebuildAll);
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

const OrlixExtension kExtension = {
    sizeof(OrlixExtension),
    ORLIXMAKE_ABI_VERSION,
    SetBuildOptionsEntry,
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
