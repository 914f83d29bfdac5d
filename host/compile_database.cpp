/*
 * Turns compile entries into JSON text and has WriteByRename put it in place. An entry's texts
 * pass through SystemTextAsUtf8 before JsonString, which only escapes and does not check encoding;
 * an entry that fails conversion is skipped without failing the write.
 */
#include "host/compile_database.h"

#include "host/own_file.h"
#include "host/utf8_text.h"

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

std::string CompileDatabaseJson(const std::vector<CompileDatabaseEntry>& entries,
                                std::vector<LeftOutEntry>* leftOut) {
  std::string json = "[";
  bool first = true;
  for (size_t i = 0; i < entries.size(); ++i) {
    const CompileDatabaseEntry& e = entries[i];
    std::string directory, command, file;
    // The first text that fails ends the chain, so an entry is reported once; null means all three
    // were converted.
    const char* notUtf8 = !SystemTextAsUtf8(e.file, &file)             ? "name"
                          : !SystemTextAsUtf8(e.command, &command)     ? "command"
                          : !SystemTextAsUtf8(e.directory, &directory) ? "directory"
                                                                       : nullptr;
    if (notUtf8 != nullptr) {
      if (leftOut != nullptr) leftOut->push_back({i, notUtf8});
      continue;
    }
    // The comma depends on first, not on i: when entry 0 is left out, entry 1 must still open the
    // array without one.
    json += first ? "\n" : ",\n";
    first = false;
    json += "  {\"directory\": " + JsonString(directory) + ", \"command\": " + JsonString(command) +
            ", \"file\": " + JsonString(file) + "}";
  }
  return json + "\n]\n";
}

bool WriteCompileDatabase(const std::string& path, const std::vector<CompileDatabaseEntry>& entries,
                          std::vector<LeftOutEntry>* leftOut, std::string* error) {
  return WriteByRename(path, {CompileDatabaseJson(entries, leftOut)}, error);
}

}  // namespace orlix
