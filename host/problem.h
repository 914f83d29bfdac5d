// A mistake of a project file, found before anything runs.
#ifndef ORLIXMAKE_HOST_PROBLEM_H_
#define ORLIXMAKE_HOST_PROBLEM_H_

#include <string>

namespace orlix {

struct Problem {
  std::string where;  // "file:line:column"
  std::string message;
  bool error;  // an error stops the build; a warning is only said
};

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_PROBLEM_H_
