#include "host/builder.h"

#include <algorithm>
#include <cstring>

#include "depend/dependency_file.h"
#include "depend/paths.h"
#include "host/command_text.h"
#include "host/link.h"
#include "host/outputs.h"
#include "host/placeholders.h"
#include "host/system_error.h"
#include "host/tool_search.h"

namespace orlix {

namespace {

// Why the tool of command that ended with exitCode failed.
std::string WhyFailed(const std::string& command, uint32_t processId, uint32_t exitCode) {
  if (processId == 0)
    return "the tool did not start: " + StartErrorText(static_cast<int>(exitCode), command);
  if (exitCode == 259) return "it closed its output but did not end in time";
  return "exit code " + std::to_string(exitCode);
}

// The prerequisites of the dependency file at path; none when it cannot be
// read or is none.
std::vector<std::string> Prerequisites(const std::string& path) {
  std::vector<std::string> listed;
  os::ReadOnlyFile file;
  os::FileIdentity identity;
  if (!file.Open(path, &identity)) return listed;
  DependencyFileParser parser;
  char buffer[65536];
  for (long n; (n = file.Read(buffer, sizeof buffer)) > 0;)
    parser.Feed(buffer, static_cast<size_t>(n));
  if (parser.Finish()) listed = parser.prerequisites();
  return listed;
}

// Whether the link of these words could list what it read: a gcc-like
// driver, of a linker asked whether it takes --dependency-file. GNU ld lists
// what it read without escaping blanks, so a list that names a path with a
// blank (an object in a build directory "a b") could not be read back: such
// a link is decided by what its command names alone.
bool MayListWhatItRead(const std::vector<std::string>& words) {
  return KindOfLinker(words) == LinkerKind::kGccLike &&
         std::none_of(words.begin(), words.end(), [](const std::string& w) {
           return w.find_first_of(" \t") != std::string::npos;
         });
}

}  // namespace

Builder::Builder(Session& session, const Plan* plan, Progress* progress)
    : session_(session), plan_(plan), progress_(progress) {}

std::string Builder::Label(const Step& step) const {
  if (step.file == nullptr) return session_.LinkLabel(step.output);
  static const char* const kLabels[] = {"", "CC", "AS", "CXX"};
  return std::string(kLabels[step.file->type]) + " " + session_.Shown(step.file->source);
}

const PlannedStep* Builder::PlannedFor(const SourceFile* file, const ProjectNode* node) const {
  if (plan_ == nullptr) return nullptr;
  if (file == nullptr) return plan_->hasLink ? &plan_->link : nullptr;
  return plan_->Find(node);
}

bool Builder::Runs(const SourceFile* file) const {
  if (session_.Interrupted()) return false;
  // The link runs as the plan decided, and only on what every compile made.
  if (file == nullptr) return counts_.failed == 0 && plan_ != nullptr && plan_->linkRuns;
  return true;
}

std::string Builder::Prepare(const std::string& composed, const ProjectNode* node, bool execute) {
  // A mistake of the project was said as the plan was made: nothing runs.
  if (session_.projectError()) return "";
  const SourceFile* file = session_.FileOf(node);
  std::string final;
  // The plan made every step's command from this composed one already.
  const PlannedStep* planned = PlannedFor(file, node);
  if (planned != nullptr) {
    // and the library keeps no answer for a step it does not execute.
    if (execute) final = planned->command;
  } else if (!session_.FinalCommand(composed, file, &final)) {
    return "";
  }
  if (!execute) {
    ++counts_.upToDate;
    return final;
  }
  if (!Runs(file)) return "";
  if (file == nullptr) {
    std::string run;
    Step step = LinkStep(&run);
    Start(std::move(step), node, run);
    return run;
  }
  Step step;
  step.file = file;
  step.command = final;
  step.output = session_.ObjectOf(*file);
  const std::string run = session_.RunCommand(composed, file, final);
  Start(std::move(step), node, run);
  return run;
}

Builder::Step Builder::LinkStep(std::string* run) {
  Step step;
  step.command = plan_->link.command;
  step.output = plan_->link.output;
  *run = step.command;
  const std::vector<std::string> words = SplitShellWords(step.command);
  const LinkerKind kind = KindOfLinker(words);
  // An archive made with another set of objects would keep the members of
  // Files no longer in the project: it is made afresh.
  if (kind == LinkerKind::kArchiver && plan_->link.stale()) session_.removals().Remove(step.output);
  if (MayListWhatItRead(words) && LinkerWritesDependencyFile(words[0])) {
    // Where the linker lists the libraries it found through -L and -l; not
    // part of the logged command, which stays what the project says.
    step.dependencyFile = session_.files().linkRead;
    *run += " -Wl,--dependency-file=" + ShellQuote(session_.ForTools(step.dependencyFile));
  }
  return step;
}

void Builder::Start(Step step, const ProjectNode* node, const std::string& run) {
  // Every step of every project is judged before the first starts, so the
  // plans know how many run.
  Progress& progress = *progress_;
  if (progress.started++ == 0) {
    for (const Plan* plan : progress.plans) {
      progress.total += plan->Running();
      if (!plan->linkRuns) continue;
      const std::vector<std::string> words = SplitShellWords(plan->link.command);
      if (MayListWhatItRead(words)) AskLinkerSoon(words[0]);
    }
  }
  if (progress.started > progress.total) progress.total = progress.started;
  Status& status = session_.status();
  status.Started(progress.finished, progress.total, Label(step));
  if (session_.options().verbose) status.Line(run);
  const PlannedStep* planned = PlannedFor(step.file, node);
  if (session_.options().explain && planned != nullptr) {
    for (const std::string& why : planned->why)
      status.Line(
          "orlixmake explain: " +
          (step.file ? session_.Shown(step.file->source) : "link " + session_.Shown(step.output)) +
          ": " + why);
  }
  step.before = os::StatPath(session_.InBuildDir(step.output), &step.identity);
  step.startedAt = session_.log().FileSystemNow();
  running_[node] = std::move(step);
}

void Builder::Report(const ProjectNode* node, const std::string& output, uint32_t processId,
                     uint32_t exitCode) {
  auto found = running_.find(node);
  if (found == running_.end()) return;
  const Step step = std::move(found->second);
  running_.erase(found);
  if (exitCode != 0 || session_.Interrupted()) {
    Failed(step, WhyFailed(step.command, processId, exitCode), output);
  } else if (!Wrote(step)) {
    Failed(step,
           std::string(step.file ? "the compiler" : "the linker") + " exited 0 but did not write " +
               step.output,
           output);
  } else {
    Succeeded(step, output);
  }
}

bool Builder::Wrote(const Step& step) const {
  if (step.output.empty()) return true;  // nothing to tell by
  os::FileIdentity now;
  if (os::StatPath(session_.InBuildDir(step.output), &now) != os::FileKind::kRegular) return false;
  return step.before != os::FileKind::kRegular || now != step.identity;
}

std::vector<std::string> Builder::LinkerRead(const Step& step) const {
  std::vector<std::string> read;
  if (step.dependencyFile.empty()) return read;
  std::vector<std::string> named = LinkInputsOf(SplitShellWords(step.command), step.output);
  for (std::string& input : Prerequisites(session_.InBuildDir(step.dependencyFile))) {
    if (std::find(named.begin(), named.end(), input) == named.end())
      read.push_back(std::move(input));
  }
  session_.removals().Remove(step.dependencyFile);
  return read;
}

void Builder::Succeeded(const Step& step, const std::string& said) {
  // CompileFile reports from inside the configuration's directory.
  const std::string output = session_.InBuildDir(step.output);
  BuildLog& log = session_.log();
  OutputIdentity identity;
  std::vector<std::string> read;
  if (step.file != nullptr) {
    // An edit made while the tool ran is newer than what it wrote.
    StampOutput(output, step.startedAt);
    ++counts_.compiled;
    std::string dependencies = DependencyFileOf(step.output);
    if (IdentityOf(session_.InBuildDir(dependencies), &identity))
      log.Record(dependencies, step.command, identity);
  } else {
    ++counts_.linked;
    counts_.linkedOutput = session_.Shown(step.output);
    read = LinkerRead(step);
  }
  if (!step.output.empty() && IdentityOf(output, &identity))
    log.Record(step.output, step.command, identity, std::move(read));
  session_.status().Ended(++progress_->finished, progress_->total, Label(step), said);
}

void Builder::RemoveChanged(const Step& step, const std::string& tool) {
  std::string kept;
  if (session_.removals().Remove(step.output, &kept)) {
    session_.status().Line("orlixmake: removed " + session_.Shown(step.output) + ", which the " +
                           tool + " tool had changed");
  } else if (!kept.empty()) {
    session_.status().Line("orlixmake: kept " + session_.Shown(step.output) + ", which the " +
                           tool + " tool had changed: " + kept);
  }
}

void Builder::Failed(const Step& step, const std::string& why, const std::string& said) {
  const bool interrupted = session_.Interrupted();
  if (!step.dependencyFile.empty()) session_.removals().Remove(step.dependencyFile);
  // What the tool changed cannot be trusted; what it never touched is kept,
  // but no longer vouched for, so that the next build runs the step again.
  if (!step.output.empty()) {
    session_.log().Forget(step.output);
    if (Wrote(step)) RemoveChanged(step, interrupted ? "interrupted" : "failed");
  }
  if (interrupted) return;
  ++counts_.failed;
  session_.status().Failed(++progress_->finished, progress_->total, Label(step), why, step.command,
                           said);
}

}  // namespace orlix
