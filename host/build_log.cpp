#include "host/build_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/os.h"

namespace orlix {

namespace {

const char kHeader[] = "# orlixmake log 1";
// Lines are read in pieces of this size; a line longer than kMaxLine is no
// line of ours, and is passed over without being held.
constexpr size_t kPiece = 65536;
constexpr size_t kMaxLine = size_t{16} << 20;

// Tabs, newlines and backslashes of a field, escaped.
std::string Escape(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\':
        escaped += "\\\\";
        break;
      case '\t':
        escaped += "\\t";
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '\r':
        escaped += "\\r";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

bool Unescape(const std::string& field, std::string* text) {
  if (field.find('\\') == std::string::npos) {
    *text = field;  // most fields have nothing escaped
    return true;
  }
  text->clear();
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\') {
      *text += field[i];
      continue;
    }
    if (++i == field.size()) return false;
    switch (field[i]) {
      case '\\':
        *text += '\\';
        break;
      case 't':
        *text += '\t';
        break;
      case 'n':
        *text += '\n';
        break;
      case 'r':
        *text += '\r';
        break;
      default:
        return false;
    }
  }
  return true;
}

// A decimal number that fits in 63 bits: [begin, end) of a line.
bool ParseNumber(const char* begin, const char* end, int64_t* value) {
  if (begin == end || end - begin > 19) return false;
  uint64_t n = 0;
  for (const char* c = begin; c < end; ++c) {
    if (*c < '0' || *c > '9') return false;
    n = n * 10 + static_cast<uint64_t>(*c - '0');
  }
  if (n > static_cast<uint64_t>(INT64_MAX)) return false;
  *value = static_cast<int64_t>(n);
  return true;
}

}  // namespace

bool IdentityOf(const std::string& path, OutputIdentity* identity) {
  os::FileIdentity file;
  if (os::StatPath(path, &file) != os::FileKind::kRegular) return false;
  identity->size = file.size;
  identity->modified = file.modified;
  return true;
}

std::string BuildLog::PathIn(const std::string& configurationDir) {
  return configurationDir + "/.orlixmake_log";
}

BuildLog::~BuildLog() {
  if (file_ != nullptr) std::fclose(file_);
  if (lock_ >= 0) close(lock_);
}

std::string BuildLog::FormatLine(const std::string& output, const LogEntry* entry) {
  if (entry == nullptr) return Escape(output) + "\t-\t-\t\n";
  std::string line = Escape(output) + "\t" + std::to_string(entry->identity.size) + "\t" +
                     std::to_string(entry->identity.modified) + "\t" + Escape(entry->command);
  // A field each: a tab never stands unescaped inside one.
  for (const std::string& input : entry->inputs) line += "\t" + Escape(input);
  return line + "\n";
}

bool BuildLog::ParseLine(const std::string& line, std::string* output, LogEntry* entry,
                         bool* forgotten) {
  size_t a = line.find('\t');
  size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
  size_t c = b == std::string::npos ? b : line.find('\t', b + 1);
  if (c == std::string::npos) return false;
  if (!Unescape(line.substr(0, a), output) || output->empty()) return false;
  const char* text = line.data();
  *forgotten = line.compare(a + 1, c - a - 1, "-\t-") == 0;
  if (*forgotten) return c + 1 == line.size();
  int64_t n = 0, t = 0;
  if (!ParseNumber(text + a + 1, text + b, &n) || !ParseNumber(text + b + 1, text + c, &t))
    return false;
  entry->identity.size = static_cast<uint64_t>(n);
  entry->identity.modified = t;
  // The command, then the inputs, a field each.
  entry->inputs.clear();
  for (size_t at = c + 1;;) {
    const size_t end = std::min(line.find('\t', at), line.size());
    std::string field;
    if (!Unescape(line.substr(at, end - at), &field)) return false;
    if (at == c + 1) {
      entry->command = std::move(field);
    } else {
      entry->inputs.push_back(std::move(field));
    }
    if (end == line.size()) return true;
    at = end + 1;
  }
}

bool BuildLog::Open(const std::string& configurationDir, void (*waiting)(), std::string* error) {
  path_ = PathIn(configurationDir);
  std::string lockPath = configurationDir + "/.orlixmake_lock";
  lock_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock_ < 0) {
    *error = "cannot open " + lockPath + ": " + std::strerror(errno);
    return false;
  }
  if (flock(lock_, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) {
      *error = "cannot lock " + lockPath + ": " + std::strerror(errno);
      return false;
    }
    if (waiting != nullptr) waiting();
    while (flock(lock_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        *error = "cannot lock " + lockPath + ": " + std::strerror(errno);
        return false;
      }
    }
  }

  Read(configurationDir);
  file_ = std::fopen(path_.c_str(), "ab");
  if (file_ == nullptr) {
    *error = "cannot write " + path_ + ": " + std::strerror(errno);
    return false;
  }
  // A line that a killed run left torn goes, so that it never counts and
  // the next line stands on its own.
  std::fseek(file_, 0, SEEK_END);
  if (existed_ && std::ftell(file_) != whole_ && ftruncate(fileno(file_), whole_) != 0) {
    *error = "cannot write " + path_ + ": " + std::strerror(errno);
    return false;
  }
  if (!existed_) Append(std::string(kHeader) + "\n");
  return true;
}

void BuildLog::Read(const std::string& configurationDir) {
  path_ = PathIn(configurationDir);
  if (std::FILE* in = std::fopen(path_.c_str(), "rb")) {
    existed_ = true;
    std::string line;
    char piece[kPiece];
    bool torn = true;
    long read = 0;
    while (std::fgets(piece, sizeof piece, in) != nullptr) {
      size_t n = std::strlen(piece);
      read += static_cast<long>(n);
      torn = n == 0 || piece[n - 1] != '\n';
      if (line.size() <= kMaxLine) line.append(piece, torn ? n : n - 1);
      if (torn) continue;
      ++lines_;
      whole_ = read;
      std::string output;
      LogEntry entry;
      bool forgotten = false;
      if (line.size() <= kMaxLine && line != kHeader &&
          ParseLine(line, &output, &entry, &forgotten)) {
        if (forgotten) {
          entries_.erase(output);
        } else {
          entries_[output] = std::move(entry);
        }
      }
      line.clear();
    }
    std::fclose(in);
  }
}

const LogEntry* BuildLog::Find(const std::string& output) const {
  auto found = entries_.find(output);
  return found == entries_.end() ? nullptr : &found->second;
}

bool BuildLog::Append(const std::string& line) {
  if (file_ == nullptr) return false;
  bool written = std::fwrite(line.data(), 1, line.size(), file_) == line.size();
  ++lines_;
  return std::fflush(file_) == 0 && written;
}

bool BuildLog::Record(const std::string& output, const std::string& command,
                      const OutputIdentity& identity, std::vector<std::string> inputs) {
  LogEntry& entry = entries_[output];
  entry.command = command;
  entry.identity = identity;
  entry.inputs = std::move(inputs);
  return Append(FormatLine(output, &entry));
}

bool BuildLog::Forget(const std::string& output) {
  if (entries_.erase(output) == 0) return true;
  return Append(FormatLine(output, nullptr));
}

bool BuildLog::Clear() {
  entries_.clear();
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  return std::remove(path_.c_str()) == 0 || errno == ENOENT;
}

void BuildLog::Compact() {
  if (file_ == nullptr || lines_ < 100 || lines_ < 3 * entries_.size()) return;
  std::string fresh = path_ + ".new";
  std::FILE* out = std::fopen(fresh.c_str(), "wb");
  if (out == nullptr) return;
  bool ok = std::fprintf(out, "%s\n", kHeader) > 0;
  for (const auto& e : entries_) {
    std::string line = FormatLine(e.first, &e.second);
    ok = ok && std::fwrite(line.data(), 1, line.size(), out) == line.size();
  }
  ok = std::fflush(out) == 0 && fsync(fileno(out)) == 0 && ok;
  std::fclose(out);
  if (!ok || std::rename(fresh.c_str(), path_.c_str()) != 0) {
    std::remove(fresh.c_str());
    return;
  }
  std::fclose(file_);
  file_ = std::fopen(path_.c_str(), "ab");
  lines_ = entries_.size() + 1;
}

}  // namespace orlix
