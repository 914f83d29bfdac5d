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

namespace {

// A context of root's project, with what every build of app shares.
DriverContext ContextOf(COrlixMakeApp& app, const ProjectNode* root, const ToolPaths& tools,
                        const char* projectDir, const HostHooks& hooks, Snapshot* snapshot) {
  return DriverContext{
      root,        tools,    projectDir, hooks,          &app.runners,       &app.abortFlag,
      app.options, snapshot, &app.disk,  &app.untrusted, MessageSinkOf(app), app.jobServer.get(),
  };
}

}  // namespace

DriverContext DriverContextOf(COrlixMakeApp& app, Snapshot* snapshot) {
  return ContextOf(app, app.projectRoot,
                   ToolPaths{app.compilerPath.text(), app.altCompilerPath.text(),
                             app.assemblerPath.text(), app.linkerPath.text()},
                   app.projectDir.text(), HostHooksOf(app, app.current), snapshot);
}

DriverContext DriverContextOf(COrlixMakeApp& app, const MakeInterface* record,
                              const RecordSettings& settings, Snapshot* snapshot) {
  return ContextOf(app, settings.projectRoot,
                   ToolPaths{settings.compilerPath.c_str(), settings.altCompilerPath.c_str(),
                             settings.assemblerPath.c_str(), settings.linkerPath.c_str()},
                   settings.projectDir.c_str(), HostHooksOf(app, record), snapshot);
}

HostHooks HostHooksOf(COrlixMakeApp& app, const MakeInterface* record) {
  auto set = app.hostHooks.find(record);
  return HostHooks(record, set == app.hostHooks.end() ? nullptr : &set->second, &app.reportedNode);
}

RecordSettings CurrentSettings(const COrlixMakeApp& app) {
  RecordSettings settings;
  settings.compilerPath = app.compilerPath.text();
  settings.altCompilerPath = app.altCompilerPath.text();
  settings.assemblerPath = app.assemblerPath.text();
  settings.linkerPath = app.linkerPath.text();
  settings.projectDir = app.projectDir.text();
  settings.extraDir = app.extraDir.text();
  settings.toolDir = app.toolDir.text();
  settings.projectRoot = app.projectRoot;
  return settings;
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
