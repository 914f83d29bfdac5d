// The Files that the command line names (compile FILE, explain FILE...)
// among the projects of a run.
#ifndef ORLIXMAKE_HOST_NAMED_FILES_H_
#define ORLIXMAKE_HOST_NAMED_FILES_H_

#include <string>
#include <vector>

#include "host/project_file.h"
#include "host/run.h"
#include "host/session.h"

namespace orlix {

// A File, and the session of its project.
struct NamedFile {
  Session* session;
  const SourceFile* file;
};

// The Files that name, given from where orlixmake was started, names in
// run: with "PROJECT:" before it, those of that project alone; otherwise
// every project's File of that path ("./src/a.c" and "src/../src/a.c" name
// "src/a.c"). None, after saying so and which name is nearest, when it names
// none.
std::vector<NamedFile> FilesNamed(Run& run, const std::string& name);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_NAMED_FILES_H_
