#include "plugin/app.h"

#include <cstdio>

namespace orlix {

const char kOpenFailureMessage[] = "error:unable to open output file!\n";

namespace {
// Static storage: constructed when the library is loaded, destroyed when it
// is unloaded. Destruction empties the registry, ends the children that
// still run and frees the strings; the host's records are left alone.
COrlixMakeApp theApp;

void WriteToStandardError(const DependencyMessage& message) {
  switch (message.kind) {
    case DependencyMessage::kMissing:
    case DependencyMessage::kUnreadable:
      std::fputs(kOpenFailureMessage, stderr);
      std::fputc('\n', stderr);
      break;
    case DependencyMessage::kFuture:
      std::fprintf(stderr, "warning: file '%s' has modification time %d s in the future\n",
                   message.file.c_str(), message.number);
      break;
    case DependencyMessage::kMacro:
      return;
  }
  std::fflush(stderr);
}

}  // namespace

COrlixMakeApp& TheApp() { return theApp; }

bool ReadyToBuild(const COrlixMakeApp& app) {
  return app.current != nullptr && app.projectRoot != nullptr;
}

DriverContext DriverContextOf(COrlixMakeApp& app, Snapshot* snapshot) {
  return DriverContext{
      app.projectRoot,
      ToolPaths{app.compilerPath.text(), app.altCompilerPath.text(), app.assemblerPath.text(),
                app.linkerPath.text()},
      app.projectDir.text(),
      app.current != nullptr ? app.current->prepareCommand : nullptr,
      app.current != nullptr ? app.current->reportOutput : nullptr,
      &app.runners,
      &app.abortFlag,
      app.options,
      snapshot,
      &app.reportedNode,
  };
}

MessageSink MessageSinkOf(const COrlixMakeApp& app) {
  OrlixMessageFn hook = app.messageHook;
  if (hook == nullptr) return WriteToStandardError;
  return [hook](const DependencyMessage& m) {
    hook(m.kind, m.file.c_str(), m.other.c_str(), m.number);
  };
}

}  // namespace orlix
