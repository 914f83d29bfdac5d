// The link as a step like every other: what its command writes, what it
// reads, and whether it is to run. Pure: the disk is looked at only through
// the lookup the caller hands in.
#ifndef ORLIXMAKE_HOST_LINK_H_
#define ORLIXMAKE_HOST_LINK_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/build_log.h"
#include "host/plan.h"

namespace orlix {

enum class LinkerKind {
  kGccLike,   // gcc, g++, clang...: -o names the output, a.out without it
  kArchiver,  // ar and its kin: the archive follows the operation letters
  kOther,     // -o names the output, when it does
};

// The kind of the program that words (a split command) start.
LinkerKind KindOfLinker(const std::vector<std::string>& words);

// Every output that the link command of words writes: what it names
// (LinkOutputsOf: each -o, an archiver's archive), or a.out for a gcc-like
// linker that names none.
std::vector<std::string> WrittenByLink(const std::vector<std::string>& words);

// The words of the link command that may name files it reads: every word
// that is no option and no output, and the script of -T; an archiver's
// members. Which of them are files is the disk's to say.
std::vector<std::string> LinkInputsOf(const std::vector<std::string>& words,
                                      const std::string& output);

// The identity of the regular file at a path; false when there is none.
using IdentityLookup = std::function<bool(const std::string& path, OutputIdentity* identity)>;

// What the link's decision looks at.
struct LinkFacts {
  std::string output;                     // "" when the command names none
  Judgement judgement;                    // the log's on output
  bool filesRun = false;                  // a File of this build is to be compiled
  std::vector<std::string> inputs;        // LinkInputsOf the command
  std::vector<std::string> loggedInputs;  // what the linker said it read, as logged
  int64_t now = 0;                        // the present, as files are stamped (0: unknown)
  std::vector<std::string> relinked;      // inputs that another link of this build writes
  std::vector<std::string> recompiled;    // inputs that a File of another project compiles
};

struct LinkDecision {
  bool runs = false;
  std::string why;
};

// Whether the link runs: its output is missing, not vouched for by the log,
// dated in the future, or older than an input (or an input it read is
// gone), or a File is compiled, or another link or another project's File
// of the build writes one of its inputs. A link that names no output runs only with
// a File compiled: nothing else can tell it is stale.
LinkDecision DecideLink(const LinkFacts& facts, const IdentityLookup& lookup);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_LINK_H_
