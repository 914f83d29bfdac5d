#include "host/builder.h"

#include <cstring>

#include "depend/paths.h"
#include "host/outputs.h"

namespace orlix {

namespace {

// Why a tool that ended with exitCode failed.
std::string WhyFailed(uint32_t processId, uint32_t exitCode) {
  if (processId == 0)
    return "the tool did not start: " + std::string(std::strerror(static_cast<int>(exitCode)));
  if (exitCode == 259) return "it closed its output but did not end in time";
  return "exit code " + std::to_string(exitCode);
}

}  // namespace

Builder::Builder(Session& session, const Plan* plan) : session_(session), plan_(plan) {}

std::string Builder::Label(const SourceFile* file) const {
  if (file == nullptr) return "LINK " + session_.config();
  static const char* const kLabels[] = {"", "CC", "AS", "CXX"};
  return std::string(kLabels[file->type]) + " " + file->source;
}

bool Builder::Runs(const SourceFile* file) const {
  if (session_.Interrupted() || session_.projectError()) return false;
  // Nothing to link from: a compile failed, or nothing changed.
  if (file == nullptr)
    return counts_.failed == 0 && (counts_.compiled > 0 || (plan_ != nullptr && plan_->linkRuns));
  return true;
}

std::string Builder::Prepare(const std::string& composed, const ProjectNode* node, bool execute) {
  const SourceFile* file = session_.FileOf(node);
  std::string final;
  if (!session_.FinalCommand(composed, file, &final)) return "";
  if (!execute) {
    ++counts_.upToDate;
    return final;
  }
  if (!Runs(file)) return "";
  Step step;
  step.file = file;
  step.command = final;
  step.output = file != nullptr ? session_.ObjectOf(*file) : OutputOf(final);
  Start(step, node);
  return final;
}

void Builder::Start(const Step& step, const ProjectNode* node) {
  ++position_;
  if (position_ > counts_.total) counts_.total = position_;
  Status& status = session_.status();
  status.Started(position_, counts_.total, Label(step.file));
  if (session_.options().verbose) status.Line(step.command);
  const PlannedStep* planned = plan_ != nullptr ? plan_->Find(node) : nullptr;
  if (session_.options().explain && planned != nullptr) {
    for (const std::string& why : planned->why)
      status.Line("orlixmake explain: " + step.file->source + ": " + why);
  }
  Step& started = running_[node] = step;
  started.startedAt = FileSystemNow(session_.log().lockDescriptor());
}

void Builder::Report(const ProjectNode* node, const std::string& output, uint32_t processId,
                     uint32_t exitCode) {
  auto found = running_.find(node);
  if (found == running_.end()) return;
  const Step step = found->second;
  running_.erase(found);
  if (exitCode == 0 && !session_.Interrupted()) {
    Succeeded(step, output);
  } else {
    Failed(step, processId, exitCode, output);
  }
}

void Builder::Succeeded(const Step& step, const std::string& said) {
  // CompileFile reports from inside the configuration's directory.
  const std::string output = session_.InProject(step.output);
  BuildLog& log = session_.log();
  OutputIdentity identity;
  if (step.file != nullptr) {
    // An edit made while the tool ran is newer than what it wrote.
    StampOutput(output, step.startedAt);
    ++counts_.compiled;
    std::string dependencies = DependencyFileOf(step.output);
    if (IdentityOf(session_.InProject(dependencies), &identity))
      log.Record(dependencies, step.command, identity);
  } else {
    counts_.linked = true;
  }
  if (!step.output.empty() && IdentityOf(output, &identity))
    log.Record(step.output, step.command, identity);
  session_.status().Ended(Label(step.file), said);
}

void Builder::Failed(const Step& step, uint32_t processId, uint32_t exitCode,
                     const std::string& said) {
  const bool interrupted = session_.Interrupted();
  // Never trust what a failed, terminated or overdue step left behind.
  if (!step.output.empty()) {
    session_.log().Forget(step.output);
    if (RemoveOutput(session_.InProject(step.output)) && interrupted)
      session_.status().Line("orlixmake: removed " + step.output +
                             ", which the interrupted tool had begun");
  }
  if (interrupted) return;
  ++counts_.failed;
  session_.status().Failed(Label(step.file), WhyFailed(processId, exitCode), step.command, said);
}

}  // namespace orlix
