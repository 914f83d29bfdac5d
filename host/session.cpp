#include "host/session.h"

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "host/compile_database.h"
#include "host/interrupt.h"
#include "host/placeholders.h"
#include "host/stderr_capture.h"
#include "host/tool_search.h"

namespace orlix {

namespace {

// The hooks have no context argument; one session drives the library.
Session* active = nullptr;

HostString* ORLIXMAKE_CALL PrepareHook(HostString* command, const char*, const ProjectNode* node,
                                       int32_t execute) {
  return active->Prepare(command, node, execute);
}

void ORLIXMAKE_CALL ReportHook(const char* output, int32_t length, uint32_t processId,
                               uint32_t exitCode) {
  active->Report(output, length, processId, exitCode);
}

std::string ProgramDirectory() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  std::string self(buffer, n > 0 ? static_cast<size_t>(n) : 0);
  return self.substr(0, self.rfind('/') + 1);
}

bool StatObject(const std::string& path, struct timespec* time) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  *time = st.st_mtim;
  return true;
}

const char kScanMessage[] = "error:unable to open output file!";

}  // namespace

Session::Session(ProjectFile& project, const Options& options)
    : project_(project), options_(options) {}

Session::~Session() {
  if (active == this) active = nullptr;
  if (library_ != nullptr) dlclose(library_);
}

std::unique_ptr<Session> Session::Open(ProjectFile& project, const Options& options,
                                       std::string* error) {
  std::unique_ptr<Session> session(new Session(project, options));
  if (!session->Load(error)) return nullptr;
  return session;
}

bool Session::Load(std::string* error) {
  if (project_.configurations.empty()) {
    *error = project_.path + ": error: the project has no <Configuration> with a Name";
    return false;
  }
  if (options_.configuration.empty()) {
    config_ = project_.configurations.front();
  } else if (const std::string* found = FindConfiguration(project_, options_.configuration)) {
    config_ = *found;
  } else {
    std::string known;
    for (const std::string& c : project_.configurations) known += (known.empty() ? "" : ", ") + c;
    *error = project_.path + ": error: no configuration named '" + options_.configuration +
             "' (the project has " + known + ")";
    return false;
  }
  for (const SourceFile& f : project_.files) {
    byNode_[f.node] = &f;
    if (f.type >= 1 && f.type <= 3) {
      objects_.push_back(ObjectOf(f));
      ++total_;
    }
  }
  ++total_;  // the link

  std::string libraryPath = ProgramDirectory() + "liborlixmake.so";
  library_ = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  auto entry =
      library_ ? reinterpret_cast<OrlixMakeEntryFn>(dlsym(library_, "OrlixMakeEntry")) : nullptr;
  if (entry == nullptr) {
    *error = "orlixmake: error: cannot load " + libraryPath;
    return false;
  }
  record_.name = texts_.Add("orlixmake");
  record_.prepareCommand = PrepareHook;
  record_.reportOutput = ReportHook;
  active = this;
  entry(&record_);

  const Toolchain& t = project_.toolchain;
  std::string compiler = FindTool(t.compiler);
  std::string toolDir = compiler.find('/') == std::string::npos
                            ? project_.directory.substr(0, project_.directory.size() - 1)
                            : compiler.substr(0, std::max<size_t>(compiler.rfind('/'), 1));
  MakeSettings settings;
  settings.compilerPath = texts_.Add(ShellQuote(compiler));
  settings.altCompilerPath = texts_.Add(ShellQuote(FindTool(t.altCompiler)));
  settings.assemblerPath = texts_.Add(ShellQuote(FindTool(t.assembler)));
  settings.linkerPath = texts_.Add(ShellQuote(FindTool(t.linker)));
  settings.projectDir = texts_.Add(project_.directory);
  settings.extraDir = texts_.Add(project_.directory);
  settings.toolDir = texts_.Add(toolDir);
  settings.interfaceName = texts_.Add("orlixmake");
  settings.projectRoot = project_.document.root();
  if (record_.setup(&settings) != 1) {
    *error = "orlixmake: error: the library refused the settings";
    return false;
  }
  return true;
}

std::string Session::ObjectOf(const SourceFile& file) const { return config_ + "/" + file.output; }

std::string Session::Label(const SourceFile* file) const {
  if (file == nullptr) return "LINK " + config_;
  static const char* const kLabels[] = {"", "CC", "AS", "CXX"};
  return std::string(kLabels[file->type]) + " " + file->source;
}

HostString* Session::Prepare(HostString* command, const ProjectNode* node, int32_t execute) {
  auto found = byNode_.find(node);
  file_ = found == byNode_.end() ? nullptr : found->second;
  Placeholders values;
  if (file_ != nullptr) {
    values.source = file_->source;
    values.object = ObjectOf(*file_);
  }
  values.config = config_;
  values.projectDir = project_.directory;
  values.objects = objects_;
  std::string given =
      command->allocated != 0 && command->text ? std::string(command->text, command->length) : "";
  command_ = ExpandPlaceholders(given, values);
  ++position_;
  started_ = false;

  if (options_.mode == Mode::kCommands) {
    std::printf("%s\n", command_.c_str());
    if (file_ != nullptr) compileCommands_.push_back({command_, file_->source});
    command_.clear();  // shown, never run
  } else if (execute == 0) {
    ++upToDate_;
  } else if (interrupts_ != nullptr && interrupts_->interrupted()) {
    command_.clear();  // nothing more starts once interrupted
  } else {
    std::printf("[%d/%d] %s\n", position_, total_, Label(file_).c_str());
    if (options_.verbose) std::printf("%s\n", command_.c_str());
    std::fflush(stdout);
    if (file_ != nullptr) objectExisted_ = StatObject(ObjectOf(*file_), &objectTime_);
    started_ = true;
  }
  answer_ = HostString{&command_[0], static_cast<uint32_t>(command_.size() + 1),
                       static_cast<uint32_t>(command_.size())};
  return &answer_;
}

void Session::Report(const char* output, int32_t length, uint32_t processId, uint32_t exitCode) {
  if (options_.mode == Mode::kCommands) return;
  if (interrupts_ != nullptr && interrupts_->interrupted()) {
    RemovePartialObject();
    return;
  }
  if (exitCode != 0) {
    ++failed_;
    if (processId == 0) {
      std::printf("FAILED: %s (the tool did not start: %s)\n", Label(file_).c_str(),
                  std::strerror(static_cast<int>(exitCode)));
    } else {
      std::printf("FAILED: %s (exit code %u)\n", Label(file_).c_str(), exitCode);
    }
    std::printf("%s\n", command_.c_str());
  } else if (file_ != nullptr) {
    ++compiled_;
  } else {
    linked_ = true;
  }
  if (length > 0) {
    std::fwrite(output, 1, static_cast<size_t>(length), stdout);
    if (output[length - 1] != '\n') std::fputc('\n', stdout);
  }
  std::fflush(stdout);
}

// An object that the aborted tool wrote, wholly or in part, must not look
// current to the next build.
void Session::RemovePartialObject() {
  if (file_ == nullptr || !started_) return;
  std::string object = ObjectOf(*file_);
  struct timespec now;
  if (!StatObject(object, &now)) return;
  bool touched =
      !objectExisted_ || now.tv_sec != objectTime_.tv_sec || now.tv_nsec != objectTime_.tv_nsec;
  if (touched && std::remove(object.c_str()) == 0)
    std::printf("orlixmake: removed %s, which the interrupted tool had written\n", object.c_str());
}

int Session::Run() {
  const SourceFile* target = nullptr;
  if (options_.mode == Mode::kCompile) {
    for (const SourceFile& f : project_.files) {
      if (f.source == SystemPath(options_.compileFile)) target = &f;
    }
    if (target == nullptr) {
      std::fprintf(stderr, "orlixmake: error: no File of %s has RelativePath %s\n",
                   project_.path.c_str(), options_.compileFile.c_str());
      return kExitUsage;
    }
  }

  std::error_code ignored;
  std::filesystem::create_directories(config_, ignored);
  for (const std::string& object : objects_) {
    std::filesystem::create_directories(std::filesystem::path(object).parent_path(), ignored);
  }

  InterruptWatcher watcher([this] { record_.abort(); });
  interrupts_ = &watcher;
  auto start = std::chrono::steady_clock::now();
  StderrCapture capture(!options_.verbose);
  int code = kExitSuccess;
  switch (options_.mode) {
    case Mode::kBuild:
    case Mode::kRebuild:
      record_.buildAll(config_.c_str(), options_.mode == Mode::kRebuild ? 1 : 0);
      break;
    case Mode::kCompile:
      code = Compile(*target);
      break;
    case Mode::kCheck:
      code = Check();
      break;
    case Mode::kCommands:
      record_.buildAll(config_.c_str(), 1);
      break;
  }
  std::string scanMessages = capture.Finish();
  watcher.Stop();
  bool interrupted = watcher.interrupted();
  interrupts_ = nullptr;

  if (interrupted) {
    std::printf("orlixmake: interrupted\n");
    return kExitInterrupted;
  }
  if (compileRefused_) {
    std::fprintf(stderr,
                 "orlixmake: error: %s has FileType %d; only C and C++ sources compile alone\n",
                 target->source.c_str(), target->type);
    return kExitUsage;
  }
  if (options_.mode == Mode::kCommands) {
    if (options_.compileDatabase) WriteCompileDatabase();
    return kExitSuccess;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  int summary = Summarize(seconds, scanMessages);
  return code != kExitSuccess ? code : summary;
}

int Session::Compile(const SourceFile& file) {
  if (record_.compileFile(config_.c_str(), file.node) != 0) return kExitSuccess;
  compileRefused_ = true;
  return kExitUsage;
}

int Session::Check() {
  int outOfDate = 0;
  for (const SourceFile& f : project_.files) {
    if (f.type < 1 || f.type > 3) continue;
    if (record_.isOutOfDate(config_.c_str(), f.node) != 0) {
      std::printf("%s\n", f.source.c_str());
      ++outOfDate;
    }
  }
  std::printf("orlixmake: %d of %d files out of date\n", outOfDate, total_ - 1);
  return outOfDate > 0 ? kExitFailed : kExitSuccess;
}

void Session::WriteCompileDatabase() {
  std::vector<CompileDatabaseEntry> entries;
  std::string directory = project_.directory.substr(0, project_.directory.size() - 1);
  for (const CompileCommand& c : compileCommands_)
    entries.push_back({directory, c.command, c.file});
  std::string path = project_.directory + "compile_commands.json";
  std::ofstream out(path);
  out << CompileDatabaseJson(entries);
  std::printf("orlixmake: wrote %s (%zu entries)\n", path.c_str(), entries.size());
}

int Session::Summarize(double seconds, const std::string& scanMessages) {
  size_t unopened = 0;
  for (size_t at = scanMessages.find(kScanMessage); at != std::string::npos;
       at = scanMessages.find(kScanMessage, at + 1)) {
    ++unopened;
  }
  if (unopened > 0) {
    std::printf(
        "orlixmake: %zu included files were not found beside their includers and were not "
        "followed (-v shows each message)\n",
        unopened);
  }
  if (options_.mode == Mode::kBuild || options_.mode == Mode::kRebuild) {
    std::printf("orlixmake: %d compiled, %d up to date, %d failed%s in %.2f s\n", compiled_,
                upToDate_, failed_, linked_ ? ", linked" : "", seconds);
  }
  return failed_ > 0 ? kExitFailed : kExitSuccess;
}

}  // namespace orlix
