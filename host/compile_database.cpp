#include "host/compile_database.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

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
    json += i == 0 ? "\n" : ",\n";
    json += "  {\"directory\": " + JsonString(e.directory) +
            ", \"command\": " + JsonString(e.command) + ", \"file\": " + JsonString(e.file) + "}";
  }
  return json + "\n]\n";
}

bool WriteCompileDatabase(const std::string& path, const std::vector<CompileDatabaseEntry>& entries,
                          std::string* error) {
  const std::string json = CompileDatabaseJson(entries);
  const std::string fresh = path + ".new";
  std::FILE* out = std::fopen(fresh.c_str(), "wb");
  if (out == nullptr) {
    *error = "cannot write " + fresh + ": " + std::strerror(errno);
    return false;
  }
  bool written = std::fwrite(json.data(), 1, json.size(), out) == json.size();
  int savedErrno = errno;
  if (std::fclose(out) != 0 && written) {
    written = false;
    savedErrno = errno;
  }
  if (!written || std::rename(fresh.c_str(), path.c_str()) != 0) {
    if (written) savedErrno = errno;
    std::remove(fresh.c_str());
    *error = "cannot write " + path + ": " + std::strerror(savedErrno);
    return false;
  }
  return true;
}

}  // namespace orlix
