// What a project file says once for many places, laid into the elements
// the library reads when the project is loaded: variables and this run's
// values of them, a File's parameters added to its configuration's, source
// patterns, steps that make files, and the build directory.
#ifndef ORLIXMAKE_HOST_PROJECT_SETTINGS_H_
#define ORLIXMAKE_HOST_PROJECT_SETTINGS_H_

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/problem.h"
#include "host/source_glob.h"
#include "host/variables.h"

namespace orlix {

struct ProjectXml;

// What one run gives beyond the project file.
struct RunSettings {
  // NAME=VALUE from the command line, in order: the variable's value for
  // this run.
  std::vector<std::pair<std::string, std::string>> overrides;
  // -B DIR, absolute; empty: the project's BuildDir, else its own directory.
  std::string buildDir;
  Variables::Environment environment;  // null: the process's
};

// An environment variable as the settings read it.
struct EnvironmentRead {
  std::string name;
  bool set = false;
  std::string value;
};

// A command that makes files before a configuration's compiles.
struct StepSpec {
  std::string command;  // with the variables filled in
  // The files it reads and writes, as its command names them (from the
  // project's directory, where it runs).
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
  std::string where;  // "file:line:column" of its element
};

// The variables that a configuration's texts name themselves, for explain.
struct VariableUses {
  // By parameter (CParam, AsmParam, LinkParam): the configuration's texts.
  std::map<std::string, std::vector<std::string>> parameters;
  // By source: a File's own parameter text, with its configuration's where
  // it takes it in with $(CParam) or $(AsmParam).
  std::map<std::string, std::vector<std::string>> files;
};

struct ProjectSettings {
  std::string buildDir;  // absolute, with a final '/'
  // Each configuration's steps (the project's, then its own), by its Name.
  std::map<std::string, std::vector<StepSpec>> steps;
  // Each configuration's variables with their values (this run's, or as
  // expanded), for explain.
  std::map<std::string, std::map<std::string, std::string>> values;
  std::map<std::string, VariableUses> uses;   // by configuration
  std::vector<std::string> unsetEnvironment;  // read while unset
  // Each <Glob>'s Pattern that matched no file, as written, for the link
  // that such a pattern leaves without input.
  std::vector<std::string> emptyPatterns;
  // What the settings read beyond the file, for a layout that is used
  // again only while each is as it was: every environment variable read,
  // and every directory a pattern looked in.
  std::vector<EnvironmentRead> environmentRead;
  std::vector<DirectoryRead> directoriesRead;
  // What changes the checks' outcome beyond the file: this run's values,
  // the environment read, the sources the patterns found, the build
  // directory.
  std::string digest;
};

// Lays the settings of the project file at path (its directory, absolute
// with a final '/') into xml: removes <Variable> and <Step> elements, fills
// the variables into every parameter text and Toolchain attribute, $(CParam)
// and $(AsmParam) into a File's own, and replaces each <Glob> by the File
// elements of the sources it finds. Returns what it found wrong; with an
// error among them, xml is not fit to build.
std::vector<Problem> ApplySettings(ProjectXml& xml, const std::string& path,
                                   const std::string& directory, const RunSettings& run,
                                   ProjectSettings* settings);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_PROJECT_SETTINGS_H_
