/*
 * Takes the host's settings into the app in a fixed order and then changes this process's search
 * path. The checks that return 0 all come before the interface is selected, so such a return
 * leaves the current record, its kept settings and the environment alone, while strings copied
 * earlier stay changed.
 */
#include "plugin/setup.h"

#include "boundary/host_string.h"
#include "platform/os.h"

namespace orlix {

std::string SearchPathWithToolDir(const std::string* oldValue, const std::string& toolDir,
                                  char separator) {
  std::string path = toolDir;
  // An empty entry would add the current directory to the search.
  if (oldValue == nullptr || oldValue->empty()) return path;
  size_t begin = 0;
  for (bool first = true;; first = false) {
    size_t end = oldValue->find(separator, begin);
    if (end == std::string::npos) end = oldValue->size();
    std::string entry = oldValue->substr(begin, end - begin);
    // Leaves out toolDir only where it leads the old value; a copy further back stays.
    if (!(first && entry == toolDir)) {
      // The 1 counts the separator, and >= leaves a byte for the terminator: after 2000 bytes an
      // entry of 46 still fits (2047), one of 47 ends the list.
      if (path.size() + 1 + entry.size() >= kSearchPathLimit) break;
      path += separator;
      path += entry;
    }
    if (end == oldValue->size()) break;
    begin = end + 1;
  }
  return path;
}

int32_t Setup(COrlixMakeApp& app, const MakeSettings& settings) {
  if (settings.projectRoot == nullptr) return 0;
  app.projectRoot = settings.projectRoot;

  const struct {
    const HostString& from;
    String& to;
  } copies[] = {
      {settings.assemblerPath, app.assemblerPath},
      {settings.compilerPath, app.compilerPath},
      {settings.altCompilerPath, app.altCompilerPath},
      {settings.linkerPath, app.linkerPath},
      {settings.projectDir, app.projectDir},
      {settings.extraDir, app.extraDir},
      {settings.toolDir, app.toolDir},
  };
  for (const auto& copy : copies) {
    if (!HoldsText(copy.from)) return 0;
    copy.to.Assign(copy.from);
  }

  if (MakeInterface* named = app.registry.Find(settings.interfaceName)) app.current = named;
  if (app.current != nullptr) {
    app.current->ready = 1;
    // Kept for a build of several projects, where each record's project
    // is the one it was last set up with.
    app.recordSettings[app.current] = CurrentSettings(app);
  }

  std::string oldPath;
  bool hasPath = os::GetEnv(os::kPathVariable, &oldPath);
  std::string path = SearchPathWithToolDir(hasPath ? &oldPath : nullptr, app.toolDir.text(),
                                           os::kPathListSeparator);
  os::SetEnv(os::kPathVariable, path);
  return 1;
}

}  // namespace orlix
