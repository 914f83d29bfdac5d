// Drives the library for one project: loads it, hands it the project and the
// tools, and shows what each tool did.
#ifndef ORLIXMAKE_HOST_SESSION_H_
#define ORLIXMAKE_HOST_SESSION_H_

#include <sys/stat.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/document.h"
#include "host/project_file.h"
#include "orlixmake/abi.h"

namespace orlix {

class InterruptWatcher;

enum class Mode { kBuild, kRebuild, kCompile, kCheck, kCommands };

struct Options {
  Mode mode = Mode::kBuild;
  std::string compileFile;       // for kCompile: the File's RelativePath
  bool compileDatabase = false;  // for kCommands: also write compile_commands.json
  bool verbose = false;
  std::string configuration;  // empty: the project's first
};

// Exit codes, as make and ninja use them.
constexpr int kExitSuccess = 0;
constexpr int kExitFailed = 1;  // a tool failed, or check found files out of date
constexpr int kExitUsage = 2;   // bad arguments or project file
constexpr int kExitInterrupted = 130;

class Session {
 public:
  // Loads the library beside this program and sets it up for project, whose
  // directory must be the current one. Null, with error set, on failure.
  static std::unique_ptr<Session> Open(ProjectFile& project, const Options& options,
                                       std::string* error);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Does what the options ask; returns the exit code.
  int Run();

  HostString* Prepare(HostString* command, const ProjectNode* node, int32_t execute);
  void Report(const char* output, int32_t length, uint32_t processId, uint32_t exitCode);

 private:
  Session(ProjectFile& project, const Options& options);
  bool Load(std::string* error);
  std::string ObjectOf(const SourceFile& file) const;
  std::string Label(const SourceFile* file) const;
  void RemovePartialObject();
  int Compile(const SourceFile& file);
  int Check();
  void WriteCompileDatabase();
  int Summarize(double seconds, const std::string& scanMessages);

  ProjectFile& project_;
  Options options_;
  std::string config_;
  void* library_ = nullptr;
  TextPool texts_;
  MakeInterface record_{};
  std::unordered_map<const ProjectNode*, const SourceFile*> byNode_;
  std::vector<std::string> objects_;
  InterruptWatcher* interrupts_ = nullptr;

  // The step under way.
  const SourceFile* file_ = nullptr;  // null for the link
  std::string command_;
  bool started_ = false;  // whether the step's tool was let run
  bool objectExisted_ = false;
  struct timespec objectTime_ = {};
  HostString answer_{};

  int position_ = 0;
  int total_ = 0;
  int compiled_ = 0;
  int upToDate_ = 0;
  int failed_ = 0;
  bool linked_ = false;
  bool compileRefused_ = false;
  struct CompileCommand {
    std::string command, file;
  };
  std::vector<CompileCommand> compileCommands_;
};

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_SESSION_H_
