// Where orlixmake keeps the files of its own for one configuration, said in
// one place: every reader, writer and remover of them, and every check that
// an Output does not name one, asks here.
#ifndef ORLIXMAKE_HOST_HOST_FILES_H_
#define ORLIXMAKE_HOST_HOST_FILES_H_

#include <string>

#include "host/own_file.h"

namespace orlix {

struct HostFiles {
  std::string log;       // what each output was made by, and what it was like
  std::string lock;      // held by the run that works on the configuration
  std::string checked;   // the project file as it was when found without fault
  std::string cache;     // the library's dependency cache
  std::string linkRead;  // where a linker lists the libraries it read, while it runs
};

// The files of the configuration whose directory is configurationDir (a
// path relative to the directory the build resolves against, or absolute).
HostFiles HostFilesIn(const std::string& configurationDir);

// Where the layout of the project file projectFile (absolute) is kept for
// a run that builds in buildDir ("" for the project's own directory): in a
// directory of orlixmake's own there, so that writing the layout changes
// no directory that a pattern of the project reads.
std::string LayoutFileOf(const std::string& projectFile, const std::string& buildDir);

// What each of them begins with, and what an older orlixmake wrote in its
// place before it had a header.
extern const OwnFormat kLogFormat;
extern const OwnFormat kLockFormat;
extern const OwnFormat kCheckedNoteFormat;
extern const OwnFormat kCacheFormat;
extern const OwnFormat kLayoutFormat;

// Whether name, the last component of a path, is the name of one of those
// files or of a temporary file that orlixmake writes before renaming it
// over one: every such name begins with ".orlixmake_".
bool IsHostFileName(const std::string& name);

// Whether name, a component of a path, is that of the directory that
// LayoutFileOf keeps layouts in, all of it orlixmake's.
bool IsLayoutDirectoryName(const std::string& name);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_HOST_FILES_H_
