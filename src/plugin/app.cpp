#include "plugin/app.h"

#include <cstdio>

namespace orlix {

const char kOpenFailureMessage[] = "error:unable to open output file!\n";

namespace {
// Static storage: constructed when the library is loaded, destroyed when it
// is unloaded. Destruction empties the registry, ends the children that
// still run and frees the strings; the host's records are left alone.
COrlixMakeApp theApp;

// Without a hook, only what the plain interface has always printed: a
// library inside an IDE's process keeps off its streams otherwise.
void WriteToStandardError(const DependencyMessage& message) {
  if (message.kind != DependencyMessage::kMissing && message.kind != DependencyMessage::kUnreadable)
    return;
  std::fputs(kOpenFailureMessage, stderr);
  std::fputc('\n', stderr);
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
      HostHooksOf(app),
      &app.runners,
      &app.abortFlag,
      app.options,
      snapshot,
      &app.disk,
      &app.untrusted,
      MessageSinkOf(app),
  };
}

HostHooks HostHooksOf(COrlixMakeApp& app) {
  auto set = app.hostHooks.find(app.current);
  return HostHooks(app.current, set == app.hostHooks.end() ? nullptr : &set->second,
                   &app.reportedNode);
}

MessageSink MessageSinkOf(const COrlixMakeApp& app) {
  if (OrlixContextMessageFn hook = app.contextMessageHook) {
    void* context = app.messageContext;
    return [hook, context](const DependencyMessage& m) {
      hook(context, m.kind, m.file.c_str(), m.other.c_str(), m.number);
    };
  }
  if (OrlixMessageFn hook = app.messageHook) {
    return [hook](const DependencyMessage& m) {
      hook(m.kind, m.file.c_str(), m.other.c_str(), m.number);
    };
  }
  return WriteToStandardError;
}

}  // namespace orlix
