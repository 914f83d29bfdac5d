// A host of the suites' own, for what only shows from outside the process
// that loaded the library (a host killed outright): it builds one
// configuration, "Debug", of one File per COMMAND, with JOBS tools at once,
// in the current directory, and prints how the build ended.
//
//   build_host JOBS LINK COMMAND...
//
// File N is "fN.c" into "Debug/fN.o"; PrepareCommand answers it with its
// COMMAND and the link with LINK. Exit code 0 when every tool succeeded
// and the link ran. Under make (a jobserver named in MAKEFLAGS) it takes
// its slots from make's jobserver, and runs one tool at a time when it
// cannot, as make's own commands do.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "boundary/project_node.h"
#include "host/document.h"
#include "orlixmake/abi.h"
#include "tests/support/recording_host.h"
#include "tests/support/test_support.h"

namespace {

// What follows "--jobserver-auth=" (or make 4.3's "--jobserver-fds=") in
// MAKEFLAGS, the last one given; "" for none.
std::string JobServerAuth() {
  const char* flags = std::getenv("MAKEFLAGS");
  std::string auth;
  for (const char* option : {"--jobserver-fds=", "--jobserver-auth="}) {
    const char* at = flags != nullptr ? std::strstr(flags, option) : nullptr;
    if (at != nullptr) {
      at += std::strlen(option);
      auth.assign(at, std::strcspn(at, " "));
    }
  }
  return auth;
}

const char* StateName(int32_t state) {
  switch (state) {
    case ORLIXMAKE_OUTCOME_FINISHED:
      return "finished";
    case ORLIXMAKE_OUTCOME_STOPPED:
      return "stopped";
    case ORLIXMAKE_OUTCOME_ABORTED:
      return "aborted";
    default:
      return "unfinished";
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace orlix;
  if (argc < 4) {
    std::fprintf(stderr, "usage: build_host JOBS LINK COMMAND...\n");
    return 2;
  }
  Document doc;
  const test::Project project = test::AddProject(doc);
  const ProjectNode* root = project.root;
  std::map<const ProjectNode*, std::string> commands;
  for (int i = 3; i < argc; ++i) {
    const std::string name = "f" + std::to_string(i - 3);
    commands[test::AddFile(doc, project.files, name + ".c", name + ".o")] = argv[i];
  }
  test::MakeDirectory("Debug");

  test::LoadedLibrary library;
  test::RecordingHost host(library.entry());
  test::SettingsTexts texts;
  texts.projectDir = test::CurrentDir();
  const std::string link = argv[2];
  host.answer = [&](const test::Prepared& p) { return p.node == root ? link : commands[p.node]; };
  const OrlixExtension* extension = host.extension();
  int jobs = std::atoi(argv[1]);
  const std::string auth = JobServerAuth();
  if (!auth.empty() && ORLIXMAKE_OFFERS(extension, setJobServer) &&
      extension->setJobServer(auth.c_str()) != 1)
    jobs = 1;
  if (host.Setup(texts, root) != 1 || !ORLIXMAKE_OFFERS(extension, lastOutcome) ||
      extension->setBuildOptions(jobs, 0) != 1) {
    std::fprintf(stderr, "build_host: the library refused\n");
    return 2;
  }
  host.record().buildAll("Debug", 0);
  OrlixOutcome outcome = {};
  extension->lastOutcome(&outcome);
  std::printf("%s: %d ran, %d failed, %d linked\n", StateName(outcome.state), outcome.ran,
              outcome.failed, outcome.linked);
  for (const test::Report& report : host.reports) {
    if (report.exitCode != 0) std::printf("%s", report.output.c_str());
  }
  return outcome.failed == 0 && outcome.linked == 1 ? 0 : 1;
}
