// compile_commands.json, for editors and clangd.
#ifndef ORLIXMAKE_HOST_COMPILE_DATABASE_H_
#define ORLIXMAKE_HOST_COMPILE_DATABASE_H_

#include <string>
#include <vector>

namespace orlix {

struct CompileDatabaseEntry {
  std::string directory;
  std::string command;
  std::string file;
};

// The entries as a JSON array of objects with these three members.
std::string CompileDatabaseJson(const std::vector<CompileDatabaseEntry>& entries);

// Writes the entries to path whole (a new file renamed over the old one);
// false, with error saying why, when it cannot.
bool WriteCompileDatabase(const std::string& path, const std::vector<CompileDatabaseEntry>& entries,
                          std::string* error);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_COMPILE_DATABASE_H_
