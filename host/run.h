// What every mode of orlixmake works with over the projects of one run: a
// session for each project chosen (one, for a project given alone), in the
// order they build, sharing one library, one status line and what the
// library said.
#ifndef ORLIXMAKE_HOST_RUN_H_
#define ORLIXMAKE_HOST_RUN_H_

#include <memory>
#include <string>
#include <vector>

#include "host/cache_store.h"
#include "host/engine.h"
#include "host/job_slots.h"
#include "host/options.h"
#include "host/project_file.h"
#include "host/scan_messages.h"
#include "host/session.h"
#include "host/status.h"
#include "host/workspace_file.h"

namespace orlix {

class InterruptWatcher;

class Run {
 public:
  // Loads the projects chosen of workspace, which puts each after those it
  // depends on, and opens a session for each, its tools running in the job
  // slots of slots. Null, with error set to what to print and *exitCode to
  // the code, on failure.
  static std::unique_ptr<Run> Open(const Workspace& workspace, const std::vector<size_t>& chosen,
                                   const Options& options, const SlotPlan& slots,
                                   std::string* error, int* exitCode);
  ~Run();
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  const Options& options() const { return options_; }
  const SlotPlan& slots() const { return slots_; }
  const std::vector<std::unique_ptr<Session>>& sessions() const { return sessions_; }
  // The sessions, by index, whose links the link of session waits for.
  const std::vector<size_t>& DependsOn(size_t session) const { return dependsOn_[session]; }
  Engine& engine() { return *engine_; }
  Status& status() { return status_; }
  ScanMessages& messages() { return messages_; }
  // The directory orlixmake was started in (after -C), with a trailing '/':
  // where the names of Files on the command line start from.
  const std::string& startDir() const { return startDir_; }

  // Where the run keeps the library's dependency cache: a project's
  // configuration's directory when it is alone (from its build directory,
  // which the first session enters), the workspace's build directory
  // otherwise.
  std::string CacheDirectory() const;
  // What a build of several projects names their paths from: the
  // workspace's build directory, absolute, with a trailing '/'.
  const std::string& ownDir() const { return ownDir_; }
  // Where commands --compdb writes compile_commands.json: the project's
  // build directory, or the workspace's.
  std::string DatabaseDirectory() const;

  // Hands the library the dependency cache of an earlier run, and each
  // session's log the table of it kept there; false, with the reason said,
  // when what stands in its place is not orlixmake's.
  bool LoadCache();
  // Keeps the library's cache, the tables of the logs, and each session's
  // note that its project was found without fault, for the next run.
  void Close();

  // The watcher of the run under way, or null, for every session.
  void set_interrupts(InterruptWatcher* interrupts);
  // Whether any project has a mistake found while building.
  bool ProjectError() const;

 private:
  Run(const Options& options) : options_(options), status_(Status::For(stdout)) {}
  // Loads and opens the session of project; false, with error and
  // *exitCode set, on failure.
  bool OpenSession(const WorkspaceProject& project, std::string* error, int* exitCode);
  // Loads the project file at path under settings into a new last project,
  // from the layout an earlier run kept when kept and one is kept (and
  // then says its warnings; a project read again after a kept one has said
  // them already); false, with error set, when it cannot be loaded.
  bool LoadProject(const std::string& path, const RunSettings& settings, bool kept,
                   std::string* error);
  // What names session's log among the tables of the cache: its path,
  // absolute.
  static std::string LogKey(const Session& session);
  // Tells each session how to show its paths: from the workspace's
  // directory, naming the project where two share a source.
  void ShowPaths(const Workspace& workspace, const std::vector<size_t>& chosen);

  Options options_;
  SlotPlan slots_;
  bool alone_ = true;  // a project given alone, not a workspace
  std::string startDir_;
  std::string ownDir_;  // the workspace's build directory, absolute
  Status status_;
  ScanMessages messages_;
  // Before the engine, so that it outlives the library, which may read
  // the cache where it lies until it is unloaded.
  CacheStore cache_;
  std::unique_ptr<Engine> engine_;
  std::vector<std::unique_ptr<ProjectFile>> projects_;
  std::vector<std::unique_ptr<Session>> sessions_;
  std::vector<std::vector<size_t>> dependsOn_;
};

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_RUN_H_
