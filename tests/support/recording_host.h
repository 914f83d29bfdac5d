// A host for behavioural tests: an interface record whose hooks record every
// call, settings built from plain texts, and the loaded library's entries.
#ifndef ORLIXMAKE_TESTS_SUPPORT_RECORDING_HOST_H_
#define ORLIXMAKE_TESTS_SUPPORT_RECORDING_HOST_H_

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/document.h"
#include "orlixmake/abi.h"

namespace orlix {
namespace test {

struct Prepared {
  std::string command;
  std::string configuration;
  const ProjectNode* node;
  int32_t execute;
  std::thread::id thread;  // the thread the hook was called on
};

struct Report {
  const ProjectNode* node;  // whose tool: told by the hook with a context, else reportedNode
  std::string output;
  int32_t length;
  uint32_t processId;
  uint32_t exitCode;
  std::thread::id thread;
};

// One call of the judge hook: the facts it was given, copied.
struct Judged {
  const ProjectNode* node;
  std::string composed;
  std::string output;
  bool outputExists;
  uint64_t outputSize;
  int32_t outOfDate;
  bool hasReason;
  int32_t reasonKind;
};

// The texts of a MakeSettings record, each its own field name.
struct SettingsTexts {
  std::string compilerPath = "cc";
  std::string altCompilerPath = "c++";
  std::string assemblerPath = "as";
  std::string linkerPath = "ld";
  std::string projectDir = ".";
  std::string extraDir = "extra";
  std::string toolDir = "tools";
  std::string interfaceName = "host";
};

// At most kSlots hosts exist at a time; each has hooks of its own, so a test
// can tell which record the library called through.
class RecordingHost {
 public:
  static constexpr int kSlots = 4;

  // Fills and registers a record named name (null: a record whose name has
  // no buffer) through entry; a null entry fills only the hooks, for suites
  // that drive the build themselves through ContextHooks.
  RecordingHost(OrlixMakeEntryFn entry, const char* name = "host");
  ~RecordingHost();
  RecordingHost(const RecordingHost&) = delete;
  RecordingHost& operator=(const RecordingHost&) = delete;

  MakeInterface& record() { return record_; }
  // What OrlixMakeEntry returned for the record.
  const OrlixExtension* extension() const { return extension_; }

  // Calls the record's Setup with settings laid out from texts and root.
  int32_t Setup(const SettingsTexts& texts, const ProjectNode* root);

  // From here on the library calls this host's hooks with a context
  // (setHostHooks), and, when judge is set, the judge hook too, which
  // answers what judge says. False when the library refused.
  bool UseContextHooks(std::function<bool(const Judged&)> judge = nullptr,
                       int32_t dependencyFileTypes = 0);
  // The hooks with a context that UseContextHooks hands the library.
  OrlixHostHooks ContextHooks(std::function<bool(const Judged&)> judge = nullptr,
                              int32_t dependencyFileTypes = 0);

  // How PrepareCommand answers: given the call, the command text to return
  // in a record of the host's own. Unset: the record it was given, unchanged.
  std::function<std::string(const Prepared&)> answer;
  // Called inside ReportOutput, after the report was recorded.
  std::function<void(const Report&)> onReport;

  std::vector<Prepared> prepared;
  std::vector<Report> reports;
  std::vector<Judged> judged;
  // Every kind of call in the order they came: "P", "R" and "J" with the
  // index into prepared, reports or judged.
  std::vector<std::string> calls;

 private:
  template <int Slot>
  friend struct Hooks;

  HostString* Prepare(HostString* command, const char* configuration, const ProjectNode* node,
                      int32_t execute);
  void Record(const ProjectNode* node, const char* output, int32_t length, uint32_t processId,
              uint32_t exitCode);
  static HostString* ORLIXMAKE_CALL PrepareWithContext(void* host, HostString* command,
                                                       const char* configuration,
                                                       const ProjectNode* node, int32_t execute);
  static void ORLIXMAKE_CALL ReportWithContext(void* host, const ProjectNode* node,
                                               const char* output, int32_t length,
                                               uint32_t processId, uint32_t exitCode);
  static int32_t ORLIXMAKE_CALL JudgeWithContext(void* host, const ProjectNode* node,
                                                 const OrlixStepFacts* facts);

  std::function<bool(const Judged&)> judge_;

  int slot_;
  TextPool texts_;
  MakeInterface record_;
  const OrlixExtension* extension_ = nullptr;
  std::string answerText_;
  HostString answerRecord_{};
};

// A project of no File yet: the root, its "Files", and one configuration,
// "Debug", whose CParam is "-c" and LinkParam "-o app".
struct Project {
  ProjectNode* root;
  ProjectNode* files;
};
Project AddProject(Document& doc);
// Adds a File of FileType 1 below files, compiling source into output.
ProjectNode* AddFile(Document& doc, ProjectNode* files, const std::string& source,
                     const std::string& output);

// What the builds handed on to host: each File by its "RelativePath", the
// root as "link", with "+" when it was to run.
std::vector<std::string> Handed(const RecordingHost& host);

}  // namespace test
}  // namespace orlix

#endif  // ORLIXMAKE_TESTS_SUPPORT_RECORDING_HOST_H_
