// What a build will do, decided before anything runs: for every File the
// command, the library's answer and what the build log says of its object;
// for the link its command and whether it runs. A value: the modes that
// only look (check, explain, commands) print it, the ones that build run it.
#ifndef ORLIXMAKE_HOST_PLAN_H_
#define ORLIXMAKE_HOST_PLAN_H_

#include <string>
#include <unordered_map>
#include <vector>

#include "host/build_log.h"
#include "host/project_file.h"
#include "orlixmake/abi.h"

namespace orlix {

// What the log says of an output.
enum class Verdict {
  kVouched,  // the logged command made it as it is now
  kMissing,  // there is none
  kStale,    // it cannot be trusted: why says so
};

struct Judgement {
  Verdict verdict = Verdict::kMissing;
  std::string why;  // kStale: in words
};

// Judges output, made by command: entry is the log's (null: none), now its
// identity on disk (null: missing).
Judgement JudgeOutput(const std::string& output, const std::string& command, const LogEntry* entry,
                      const OutputIdentity* now);

// One step of the plan: a File, or the link.
struct PlannedStep {
  const SourceFile* file = nullptr;  // null: the link
  std::string command;               // the final command
  std::string output;                // the object, or the link's output ("" for none)
  bool execute = false;              // the library's answer
  Judgement judgement;               // the log's
  bool exists = false;               // whether output is a regular file now
  OutputIdentity identity;           // and what it is like
  std::vector<std::string> why;      // for explain and -d explain

  bool stale() const { return judgement.verdict == Verdict::kStale; }
  // Whether its tool is to run: the library says so, or the log cannot
  // vouch for what is there.
  bool runs() const { return execute || stale(); }
};

struct Plan {
  std::vector<PlannedStep> files;  // in the order the library handed them on
  bool hasLink = false;
  PlannedStep link;
  bool linkRuns = false;

  // The File step of node, or null.
  const PlannedStep* Find(const ProjectNode* node) const;
  // Files whose tool runs.
  int FilesRunning() const;
  // Steps whose tool runs, the link included.
  int Running() const { return FilesRunning() + (linkRuns ? 1 : 0); }

  // Makes room for the steps of files Files.
  void Reserve(size_t files);
  // Adds a File's step, after those before it.
  void Add(PlannedStep step);

 private:
  std::unordered_map<const ProjectNode*, size_t> byNode_;
};

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_PLAN_H_
