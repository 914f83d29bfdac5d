/*
 * Stands in for the library's host and records the calls made to its hooks, so that tests can
 * check what was handed over and in which order. Hooks without a context find their RecordingHost
 * by a slot number, those with one by the pointer they are given; both ways meet in Prepare and
 * Record. The constructor takes a slot and fills the record before entry sees it, and Setup and
 * UseContextHooks come after that. AddProject and AddFile build small documents to run on, and
 * Handed sums up the prepared calls as short texts.
 */
#include "tests/support/recording_host.h"

#include <cstring>
#include <stdexcept>

#include "boundary/project_node.h"

namespace orlix {
namespace test {

namespace {
// A null entry is a free slot; static storage starts them all as null.
RecordingHost* hosts[RecordingHost::kSlots];
}  // namespace

// A plain function pointer carries no object, so each slot has functions of its own:
// Hooks<2>::Prepare looks in hosts[2].
template <int Slot>
struct Hooks {
  static HostString* ORLIXMAKE_CALL Prepare(HostString* command, const char* configuration,
                                            const ProjectNode* node, int32_t execute) {
    return hosts[Slot]->Prepare(command, configuration, node, execute);
  }
  static void ORLIXMAKE_CALL Report(const char* output, int32_t length, uint32_t processId,
                                    uint32_t exitCode) {
    RecordingHost* host = hosts[Slot];
    // This form of the hook is not told the node, so the extension is asked during the call.
    // extension_ is set when entry returns, so a report must not come before that.
    host->Record(host->extension()->reportedNode(), output, length, processId, exitCode);
  }
};

namespace {

struct HookPair {
  OrlixPrepareCommandFn prepare;
  OrlixReportOutputFn report;
};

// Row i must hold Hooks<i>, and there must be kSlots rows: a missing one would leave null hooks.
const HookPair kHooks[RecordingHost::kSlots] = {
    {Hooks<0>::Prepare, Hooks<0>::Report},
    {Hooks<1>::Prepare, Hooks<1>::Report},
    {Hooks<2>::Prepare, Hooks<2>::Report},
    {Hooks<3>::Prepare, Hooks<3>::Report},
};

}  // namespace

RecordingHost::RecordingHost(OrlixMakeEntryFn entry, const char* name) : slot_(-1) {
  // The lowest free slot is taken: with 0 and 2 in use, the next host gets 1.
  for (int i = 0; i < kSlots; ++i) {
    if (hosts[i] == nullptr) {
      slot_ = i;
      break;
    }
  }
  if (slot_ < 0) throw std::logic_error("too many recording hosts");
  // Entered before entry runs, so that a prepare hook called from within it would find this host.
  hosts[slot_] = this;
  std::memset(&record_, 0, sizeof record_);
  record_.name = texts_.Add(name);
  record_.prepareCommand = kHooks[slot_].prepare;
  record_.reportOutput = kHooks[slot_].report;
  // With a null entry extension_ stays null and the record's setup stays zero, so Setup and
  // UseContextHooks need a host made with an entry.
  if (entry != nullptr) extension_ = static_cast<const OrlixExtension*>(entry(&record_));
}

RecordingHost::~RecordingHost() { hosts[slot_] = nullptr; }

int32_t RecordingHost::Setup(const SettingsTexts& t, const ProjectNode* root) {
  // The record lasts for this call alone, while its texts lie in texts_ and live as long as the
  // host.
  MakeSettings settings;
  settings.compilerPath = texts_.Add(t.compilerPath);
  settings.altCompilerPath = texts_.Add(t.altCompilerPath);
  settings.assemblerPath = texts_.Add(t.assemblerPath);
  settings.linkerPath = texts_.Add(t.linkerPath);
  settings.projectDir = texts_.Add(t.projectDir);
  settings.extraDir = texts_.Add(t.extraDir);
  settings.toolDir = texts_.Add(t.toolDir);
  settings.interfaceName = texts_.Add(t.interfaceName);
  settings.projectRoot = root;
  return record_.setup(&settings);
}

HostString* RecordingHost::Prepare(HostString* command, const char* configuration,
                                   const ProjectNode* node, int32_t execute) {
  // The text is copied, so the recorded call does not depend on the caller's buffer. A command
  // with nothing allocated is recorded as empty.
  Prepared call{std::string(command->allocated ? command->text : ""), configuration, node, execute,
                std::this_thread::get_id()};
  // Numbered before the call is added, so "P0" stands for prepared[0].
  calls.push_back("P" + std::to_string(prepared.size()));
  prepared.push_back(call);
  if (!answer) return command;
  // The text and its record are members because the caller reads them after this returns; the next
  // answer overwrites both.
  answerText_ = answer(call);
  // The first number counts the closing NUL and the second does not: "cc -c" gives 6 and 5.
  answerRecord_ = HostString{&answerText_[0], static_cast<uint32_t>(answerText_.size() + 1),
                             static_cast<uint32_t>(answerText_.size())};
  return &answerRecord_;
}

void RecordingHost::Record(const ProjectNode* node, const char* output, int32_t length,
                           uint32_t processId, uint32_t exitCode) {
  calls.push_back("R" + std::to_string(reports.size()));
  // length decides how much is copied, so the output needs no closing NUL and may contain some.
  reports.push_back(Report{node, std::string(output, static_cast<size_t>(length)), length,
                           processId, exitCode, std::this_thread::get_id()});
  if (onReport) onReport(reports.back());
}

OrlixHostHooks RecordingHost::ContextHooks(std::function<bool(const Judged&)> judge,
                                           int32_t dependencyFileTypes) {
  // Kept in the host because JudgeWithContext runs long after this returns. A later call replaces
  // the judge.
  judge_ = std::move(judge);
  // The hooks get this host back as their first argument. Without a judge that hook is null, since
  // calling an empty judge_ would throw.
  return OrlixHostHooks{sizeof(OrlixHostHooks),
                        this,
                        PrepareWithContext,
                        ReportWithContext,
                        judge_ ? JudgeWithContext : nullptr,
                        dependencyFileTypes};
}

bool RecordingHost::UseContextHooks(std::function<bool(const Judged&)> judge,
                                    int32_t dependencyFileTypes) {
  const OrlixHostHooks hooks = ContextHooks(std::move(judge), dependencyFileTypes);
  return extension_->setHostHooks(&record_, &hooks) == 1;
}

HostString* ORLIXMAKE_CALL RecordingHost::PrepareWithContext(void* host, HostString* command,
                                                             const char* configuration,
                                                             const ProjectNode* node,
                                                             int32_t execute) {
  return static_cast<RecordingHost*>(host)->Prepare(command, configuration, node, execute);
}

void ORLIXMAKE_CALL RecordingHost::ReportWithContext(void* host, const ProjectNode* node,
                                                     const char* output, int32_t length,
                                                     uint32_t processId, uint32_t exitCode) {
  static_cast<RecordingHost*>(host)->Record(node, output, length, processId, exitCode);
}

int32_t ORLIXMAKE_CALL RecordingHost::JudgeWithContext(void* host, const ProjectNode* node,
                                                       const OrlixStepFacts* facts) {
  auto* self = static_cast<RecordingHost*>(host);
  self->calls.push_back("J" + std::to_string(self->judged.size()));
  // The facts are copied for use after the call; a reason kind of -1 means that no reason was
  // given.
  self->judged.push_back(Judged{node, facts->composed, facts->output, facts->outputExists != 0,
                                facts->outputSize, facts->outOfDate, facts->reason != nullptr,
                                facts->reason != nullptr ? facts->reason->kind : -1});
  // The judge sees the recorded copy, so its own call is already the last in judged and calls.
  return self->judge_(self->judged.back()) ? 1 : 0;
}

Project AddProject(Document& doc) {
  Project project;
  project.root = doc.Add(nullptr, "OrlixProject");
  project.files = doc.Add(project.root, "Files");
  // The inner Add makes "Configurations" and the outer one puts a "Configuration" below it.
  ProjectNode* configuration = doc.Add(doc.Add(project.root, "Configurations"), "Configuration");
  doc.SetAttribute(configuration, "Name", "Debug");
  doc.SetAttribute(configuration, "CParam", "-c");
  doc.SetAttribute(configuration, "LinkParam", "-o app");
  return project;
}

ProjectNode* AddFile(Document& doc, ProjectNode* files, const std::string& source,
                     const std::string& output) {
  ProjectNode* file = doc.Add(files, "File");
  doc.SetAttribute(file, "FileType", "1");
  doc.SetAttribute(file, "RelativePath", source.c_str());
  doc.SetAttribute(file, "Output", output.c_str());
  return file;
}

std::vector<std::string> Handed(const RecordingHost& host) {
  std::vector<std::string> handed;
  for (const Prepared& p : host.prepared) {
    // A node without a "RelativePath" counts as the link: a.c prepared to run gives "a.c+", a link
    // that is not to run gives "link".
    const char* path = Attribute(p.node, "RelativePath");
    handed.push_back(std::string(path ? path : "link") + (p.execute ? "+" : ""));
  }
  return handed;
}

}  // namespace test
}  // namespace orlix
