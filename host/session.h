// What every mode of orlixmake works with for one project in one
// configuration: the project and its configuration, the library set up for
// it, the build log, the final commands, and what is shown.
#ifndef ORLIXMAKE_HOST_SESSION_H_
#define ORLIXMAKE_HOST_SESSION_H_

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/build_log.h"
#include "host/engine.h"
#include "host/final_command.h"
#include "host/host_files.h"
#include "host/options.h"
#include "host/placeholders.h"
#include "host/project_check.h"
#include "host/project_file.h"
#include "host/removal.h"
#include "host/scan_messages.h"
#include "host/status.h"
#include "host/steps.h"
#include "host/toolchain.h"

namespace orlix {

class InterruptWatcher;

class Session {
 public:
  // Chooses the configuration, checks the project (not for clean), and
  // sets up a record of engine for project, whose build directory must be
  // the current one; status and messages are those of the whole run. Null,
  // with error set to what to print and *exitCode to the code, on failure;
  // null with error empty for a project laid out without its file (a kept
  // layout) that is to be checked: it is to be read from its file.
  static std::unique_ptr<Session> Open(ProjectFile& project, const Options& options, Engine& engine,
                                       Status& status, ScanMessages& messages, std::string* error,
                                       int* exitCode);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const ProjectFile& project() const { return project_; }
  const Options& options() const { return options_; }
  const std::string& config() const { return config_; }
  Engine& engine() { return engine_; }
  // The engine's record of this project.
  Engine::Project* record() const { return record_; }
  // Makes the project's build directory the current one, which the paths
  // of the session that are not absolute start from, outside a call of the
  // library: a workspace's sessions each enter theirs before they work.
  // Within a call, which serves every project of a workspace, the hooks
  // look at paths made absolute (InBuildDir).
  void Enter() const;
  BuildLog& log() { return log_; }
  // What this project may remove: every File's object and dependency file,
  // every step's output, and the link's outputs once the plan has them;
  // made when first asked for, as a no-op removes nothing.
  Removals& removals();
  // Says what the link writes, as its final command names it.
  void AddLinkOutputs(const std::vector<std::string>& outputs);
  const HostFiles& files() const { return files_; }
  Status& status() { return status_; }
  ScanMessages& messages() { return messages_; }
  StepRunner& steps() { return *steps_; }

  // The File that node is, or null (the link).
  const SourceFile* FileOf(const ProjectNode* node) const;
  // The object of file, relative to the build directory (the current one).
  std::string ObjectOf(const SourceFile& file) const;
  // A path from the build directory as the tools, which run in the
  // project's, name it.
  std::string ForTools(const std::string& path) const;
  // A path from the build directory, as an absolute path.
  std::string InBuildDir(const std::string& path) const;
  // A path as the tools name it (from the project's directory, where they
  // run), as an absolute path.
  std::string FromTools(const std::string& path) const;

  // How the run shows a path of this project (one of its sources, or a
  // path from the project's directory or an absolute one): from the
  // directory the run shows paths from, and after the project's name where
  // another project of the run has a File of that path.
  std::string Shown(const std::string& path) const;
  // How the run names the link that writes output ("" for none): "LINK "
  // and the output shown, or the configuration's name.
  std::string LinkLabel(const std::string& output) const;
  // Shown paths start from directory (absolute, with a trailing '/'); name
  // is the project's, said before each of sharedSources.
  void ShowFrom(const std::string& directory, const std::string& name,
                std::vector<std::string> sharedSources);
  // The project's name in the run.
  const std::string& name() const { return name_; }

  // The final command of file (null: the link) from composed; false, with
  // the mistake said and projectError() set, when it cannot be made.
  bool FinalCommand(const std::string& composed, const SourceFile* file, std::string* command);
  // What file's final command from composed is made from: when it is what
  // file.made says, the command is the one whose hash that says.
  uint64_t MadeFrom(const std::string& composed, const SourceFile& file);
  // Keeps what file's final command was made from, with the project's
  // layout, for the runs after this one.
  void NoteMade(const SourceFile& file, const MadeCommand& made);
  // What runs for file's final command: FinalCommands::Run.
  std::string RunCommand(const std::string& composed, const SourceFile* file,
                         const std::string& command);
  // A mistake of the project found while building: the run ends with exit 2.
  bool projectError() const { return projectError_; }

  // Whether the tools that build only (every File built and the link, when
  // null) are found, and only's source is there. Each mistake is said and
  // sets projectError(); false when there is one. (The plan looks for the
  // sources of a build.)
  bool ReadyToRun(const SourceFile* only);
  // Says each of problems, errors all, and sets projectError(); true when
  // there are none.
  bool NoneOf(const std::vector<Problem>& problems);

  // Takes the configuration's lock, waiting while another run holds it
  // (until a signal comes), so that what this run reads of the
  // configuration's state (the cache, the log) is what the run before it
  // left; false, with the reason said, when it cannot or a signal came.
  bool Lock();
  // Reads the log, and with lock first takes the configuration's lock as
  // Lock does, unless it holds it; false, with the reason said, when it
  // cannot or a signal came.
  bool OpenLog(bool lock);
  // Runs the steps that must run before any decision, up to jobs at once,
  // in the log opened with its lock; false when one failed (said) or the
  // run was interrupted.
  bool RunSteps(int jobs);

  // The watcher of the run under way, or null.
  void set_interrupts(InterruptWatcher* interrupts) { interrupts_ = interrupts; }
  bool Interrupted() const;

  // What a run leaves for the next: the note that the project was found
  // without fault.
  void Close();
  // Removes the project's kept layout, which this run then keeps no more.
  void ForgetLayout();

 private:
  Session(ProjectFile& project, const Options& options, Engine& engine, Status& status,
          ScanMessages& messages);
  bool ChooseConfiguration(std::string* error);
  bool Check(bool checkedBefore, std::string* error);
  // The configuration's steps with their final commands; false, with error
  // set, for a command that cannot be made, an output that is an object, or
  // steps that cannot be ordered.
  bool LoadSteps(std::string* error);
  // Whether every output of the configuration's link has a place in the
  // build directory when there is one of its own: one it names absolute,
  // or from the project's directory without leaving it (LinkPlaces puts it
  // there). False, with error set, for one that leaves it, and for the
  // a.out of a link that names none.
  bool LinkHasPlacesOutOfTheTree(std::string* error) const;
  // Where the log and lock are.
  LogPlace Place() const;
  // Takes the lock, and with read reads the log (see OpenLog).
  bool TakeLock(bool read);

  ProjectFile& project_;
  Options options_;
  std::string config_;
  HostFiles files_;
  std::unique_ptr<Removals> removals_;
  std::vector<std::string> linkOutputs_;
  ScanMessages& messages_;
  Engine& engine_;
  Engine::Project* record_ = nullptr;
  std::string shownFrom_;  // what the project's directory is shown as: "" or "lib/"
  std::string name_;
  std::unordered_set<std::string> sharedSources_;
  std::unordered_map<const ProjectNode*, const SourceFile*> byNode_;
  std::unique_ptr<Placeholders> placeholders_;
  std::unique_ptr<FinalCommands> commands_;
  std::unique_ptr<StepRunner> steps_;
  Status& status_;
  Tools tools_;
  BuildLog log_;
  InterruptWatcher* interrupts_ = nullptr;
  bool projectError_ = false;
  bool checked_ = false;        // the project was checked now, and had no fault
  bool checkedBefore_ = false;  // the checked note says it had none
  bool layoutForgotten_ = false;
  bool madeNoted_ = false;  // a File's MadeCommand changed
  uint64_t madeSeed_ = 0;   // what an object's name depends on beyond the File
};

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_SESSION_H_
