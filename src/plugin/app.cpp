#include "plugin/app.h"

namespace orlix {

namespace {
// Static storage: constructed when the library is loaded, destroyed when it
// is unloaded. Destruction empties the registry, ends the children that
// still run and frees the strings; the host's records are left alone.
COrlixMakeApp theApp;
}  // namespace

COrlixMakeApp& TheApp() { return theApp; }

bool ReadyToBuild(const COrlixMakeApp& app) {
  return app.current != nullptr && app.projectRoot != nullptr;
}

DriverContext DriverContextOf(COrlixMakeApp& app) {
  return DriverContext{
      app.projectRoot,
      ToolPaths{app.compilerPath.text(), app.altCompilerPath.text(), app.assemblerPath.text(),
                app.linkerPath.text()},
      app.projectDir.text(),
      app.current->prepareCommand,
      app.current->reportOutput,
      &app.runners,
      &app.abortFlag,
      app.options,
  };
}

}  // namespace orlix
