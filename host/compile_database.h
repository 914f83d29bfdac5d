// compile_commands.json, for editors and clangd.
#ifndef ORLIXMAKE_HOST_COMPILE_DATABASE_H_
#define ORLIXMAKE_HOST_COMPILE_DATABASE_H_

#include <cstddef>
#include <string>
#include <vector>

namespace orlix {

struct CompileDatabaseEntry {
  std::string directory;
  std::string command;
  std::string file;
};

// An entry that the database leaves out: its place in the entries, and
// which of its texts ("name", "command", "directory") cannot be written in
// UTF-8.
struct LeftOutEntry {
  size_t entry;
  const char* text;
};

// The entries as a JSON array of objects with these three members, in
// UTF-8, as JSON must be: an entry with a text that cannot be written so
// (on POSIX, one whose bytes are no UTF-8, such as a file's name that
// another encoding wrote) is left out, and said in leftOut when given.
std::string CompileDatabaseJson(const std::vector<CompileDatabaseEntry>& entries,
                                std::vector<LeftOutEntry>* leftOut = nullptr);

// Writes the entries to path whole (a new file renamed over the old one),
// leaving out what CompileDatabaseJson leaves out; false, with error saying
// why, when it cannot.
bool WriteCompileDatabase(const std::string& path, const std::vector<CompileDatabaseEntry>& entries,
                          std::vector<LeftOutEntry>* leftOut, std::string* error);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_COMPILE_DATABASE_H_
