/*
 * Turns compile entries into JSON text, built whole in memory and handed to WriteByRename as one
 * piece.
 */
#include "host/compile_database.h"

#include "host/own_file.h"

namespace orlix {

namespace {

std::string JsonString(const std::string& text) {
  std::string json = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        json += "\\\"";
        break;
      case '\\':
        json += "\\\\";
        break;
      case '\n':
        json += "\\n";
        break;
      case '\t':
        json += "\\t";
        break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          json += escaped;
        } else {
          json += static_cast<char>(c);
        }
    }
  }
  return json + "\"";
}

}  // namespace

std::string CompileDatabaseJson(const std::vector<CompileDatabaseEntry>& entries) {
  std::string json = "[";
  for (size_t i = 0; i < entries.size(); ++i) {
    const CompileDatabaseEntry& e = entries[i];
    // The separator goes before an entry, so none trails after the last; an empty list still gives
    // a valid, empty array.
    json += i == 0 ? "\n" : ",\n";
    json += "  {\"directory\": " + JsonString(e.directory) +
            ", \"command\": " + JsonString(e.command) + ", \"file\": " + JsonString(e.file) + "}";
  }
  return json + "\n]\n";
}

bool WriteCompileDatabase(const std::string& path, const std::vector<CompileDatabaseEntry>& entries,
                          std::string* error) {
  return WriteByRename(path, {CompileDatabaseJson(entries)}, error);
}

}  // namespace orlix
