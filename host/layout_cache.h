// A laid-out project kept between runs: the records the library reads, the
// Files, the settings and the warnings, as loading the project file made
// them, so that while the project file and what its settings read are as
// they were, a run parses no XML, expands no variable and looks for no
// source a pattern would find.
#ifndef ORLIXMAKE_HOST_LAYOUT_CACHE_H_
#define ORLIXMAKE_HOST_LAYOUT_CACHE_H_

#include <string>
#include <string_view>

#include "host/project_file.h"

namespace orlix {

// What a layout was made under, beyond what it read (which it keeps): this
// orlixmake, the project file (absolute) and its identity, and what the run
// gave (the variables' values, the build directory).
std::string LayoutKey(const std::string& projectPath, const os::FileIdentity& identity,
                      const RunSettings& run);

// The bytes of project's layout, made under key.
std::string FormatLayout(const std::string& key, const ProjectFile& project);

// Whether the settings of a layout could be other than they are now: an
// environment variable they read has another value (through environment,
// or the process's when it is null), or a directory a pattern looked in
// has another identity.
bool LayoutReadChanged(const ProjectSettings& settings, const Variables::Environment& environment);

// Fills project (a fresh one) from bytes that FormatLayout made under key;
// false, leaving project to be loaded afresh, for bytes made under another
// key, bytes that are no layout (cut short, or any number in them out of
// range), and a layout whose settings read what changed since. project's
// xml stays null, and read is as it was when the layout was made.
bool ReadLayout(std::string_view bytes, const std::string& key,
                const Variables::Environment& environment, ProjectFile* project);

// Lays out the project file at path as run asks from the layout kept for
// it (see LayoutFileOf), when one was kept by this orlixmake, under the
// same run's settings, for the file as it is now, and nothing its settings
// read has changed since: true, with project filled as LoadProjectFile
// would fill it save its xml, which stays null. False otherwise: project
// may be partly filled, and is to be thrown away.
bool LoadKeptLayout(const std::string& path, const RunSettings& run, ProjectFile* project);

// Keeps the layout of project, loaded from its file, for the runs after
// this one; not when the file changed while it was read, or could still
// change unseen (see CouldChangeUnseen). What cannot be written is only a
// layout lost.
void KeepLayout(const ProjectFile& project);

// Removes the layout kept for project, and its directory once empty, as
// clean removes what orlixmake keeps; what is not ours stays.
void ForgetLayout(const ProjectFile& project);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_LAYOUT_CACHE_H_
