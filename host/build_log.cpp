#include "host/build_log.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "depend/paths.h"
#include "host/host_files.h"
#include "host/log_index.h"
#include "host/system_error.h"
#include "platform/os.h"

namespace orlix {

namespace {

// Opens the first line of every log body, followed by the escaped directory. A log that names
// another directory vouches for nothing.
const char kDirectoryLine[] = "# for ";

// Tabs, newlines and backslashes of a field, escaped.
std::string Escape(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  // A raw tab would end the field and a raw newline the line, so each becomes a backslash and a
  // letter. The backslash itself is doubled, which keeps the way back unambiguous.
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

// Undoes Escape. A lone backslash at the end or an unknown letter after one gives false, and text
// may then hold part of the field.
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
  // Nineteen digits at most keep n from wrapping: nineteen nines still fit in 64 unsigned bits.
  // The check after the loop then refuses what is above INT64_MAX.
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

// False for anything but a regular file, a missing one included; identity is then left as it was.
bool IdentityOf(const std::string& path, OutputIdentity* identity) {
  os::FileIdentity file;
  if (os::StatPath(path, &file) != os::FileKind::kRegular) return false;
  identity->size = file.size;
  identity->modified = file.modified;
  return true;
}

// Writes output, size, time, command and then the inputs. Output a.o of size 10 and time 5, made
// by "cc" from a.c, gives the fields a.o, 10, 5, cc, a.c. A null entry writes the line that
// forgets the output.
std::string BuildLog::FormatLine(const std::string& output, const LogEntry* entry) {
  if (entry == nullptr) return Escape(output) + "\t-\t-\t\n";
  std::string line = Escape(output) + "\t" + std::to_string(entry->identity.size) + "\t" +
                     std::to_string(entry->identity.modified) + "\t" + Escape(entry->command);
  // A field each: a tab never stands unescaped inside one.
  for (const std::string& input : entry->inputs) line += "\t" + Escape(input);
  return line + "\n";
}

// Reads one line without its newline. On false the results may be partly filled, so the caller
// must drop them. For a forgotten output, entry is left untouched.
bool BuildLog::ParseLine(const std::string& line, std::string* output, LogEntry* entry,
                         bool* forgotten) {
  // The first three tabs close output, size and time. A tab that is not found carries npos on to
  // c, so one check covers all three.
  size_t a = line.find('\t');
  size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
  size_t c = b == std::string::npos ? b : line.find('\t', b + 1);
  if (c == std::string::npos) return false;
  if (!Unescape(line.substr(0, a), output) || output->empty()) return false;
  const char* text = line.data();
  *forgotten = line.compare(a + 1, c - a - 1, "-\t-") == 0;
  // A forgetting line ends right after its third tab; with anything behind it, it is malformed.
  if (*forgotten) return c + 1 == line.size();
  int64_t n = 0, t = 0;
  if (!ParseNumber(text + a + 1, text + b, &n) || !ParseNumber(text + b + 1, text + c, &t))
    return false;
  entry->identity.size = static_cast<uint64_t>(n);
  entry->identity.modified = t;
  // The command, then the inputs, a field each.
  entry->inputs.clear();
  // The field at c + 1 is the command, even when empty, and each later one is an input. The min
  // turns "no more tabs" into the end of the line, which ends the loop.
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

// Replays the lines in order, so the last word on an output wins. Malformed lines are passed over
// but still counted in lines. whole ends up just past the last newline, and anything after it is a
// torn line.
LogBody ParseLogBody(const std::string& body, const std::string& directory) {
  LogBody parsed;
  std::string line, output;
  for (size_t at = 0; at < body.size();) {
    const size_t end = body.find('\n', at);
    if (end == std::string::npos) break;  // torn: never counts
    line.assign(body, at, end - at);
    at = end + 1;
    parsed.whole = at;
    // The first line decides whether the rest counts. For another directory the walk still goes
    // on, so lines and whole stay right.
    if (parsed.lines++ == 0) {
      parsed.forDirectory = line == kDirectoryLine + Escape(directory);
      continue;
    }
    LogEntry entry;
    bool forgotten = false;
    if (!parsed.forDirectory || !BuildLog::ParseLine(line, &output, &entry, &forgotten)) continue;
    if (forgotten) {
      parsed.entries.erase(output);
    } else {
      parsed.entries[output] = std::move(entry);
    }
  }
  if (!parsed.forDirectory) parsed.entries.clear();
  return parsed;
}

// Takes the lock before it looks at the log, so no other run that honours the lock changes it in
// between. error is set for kFailed only, not for kInterrupted.
BuildLog::Opened BuildLog::Open(const LogPlace& place, const std::function<void()>& waiting,
                                const std::function<bool()>& pause, std::string* error) {
  if (!lock_.OpenLock(place.lock, kLockFormat)) {
    *error = lock_.error();
    return Opened::kFailed;
  }
  switch (WaitForLock(&lock_, waiting, pause)) {
    case LockWait::kInterrupted:
      return Opened::kInterrupted;
    case LockWait::kFailed:
      *error = lock_.error();
      return Opened::kFailed;
    default:
      break;
  }
  place_ = place;
  // The identity the index was made from. When the opened file still has it, parsing is put off
  // until Load.
  const os::FileIdentity* known = index_ != nullptr ? &index_->state().identity : nullptr;
  const OwnState state = file_.Open(place.log, kLogFormat, place.bound, true, known);
  if (state == OwnState::kForeign) {
    *error = file_.error();
    return Opened::kFailed;
  }
  if (state == OwnState::kOurs && known != nullptr && file_.identity() == *known) {
    // As the index was made of it: whole, of this directory, never torn.
    existed_ = indexed_ = true;
    lines_ = index_->state().lines;
    bytes_ = index_->state().bytes;
    return Opened::kOpened;
  }
  LogBody body = ParseLogBody(file_.body(), place.directory);
  // A missing log, one that is not ours or one for another directory is begun anew, and existed_
  // is not set.
  if (state != OwnState::kOurs || !body.forDirectory)
    return Begin(state == OwnState::kMissing, error) ? Opened::kOpened : Opened::kFailed;
  existed_ = true;
  // Kept apart because body is moved away on the next line. Passing it as the size leaves torn_
  // false, since the torn tail is cut off right below.
  const size_t whole = body.whole;
  Take(std::move(body), whole);
  // A line that a killed run left torn goes, so that it never counts and
  // the next line stands on its own.
  if (whole != file_.body().size() && !file_.TruncateBody(whole)) {
    *error = "cannot write " + place.log + ": " + SystemErrorText(LastSystemError());
    return Opened::kFailed;
  }
  return Opened::kOpened;
}

// size is the length of the body the lines came from; a body longer than its whole lines marks the
// log as torn.
void BuildLog::Take(LogBody body, size_t size) {
  entries_ = std::move(body.entries);
  lines_ = body.lines;
  bytes_ = body.whole;
  torn_ = body.whole != size;
}

void BuildLog::Load() {
  if (!indexed_) return;
  indexed_ = false;
  index_ = nullptr;
  if (!file_.open()) {
    // From where the log lies, whatever directory is current now: the
    // projects of a workspace are judged in one call of the library, each
    // from its own directory, and a path from another's names its log.
    LogPlace place = place_;
    place.log = JoinPath(place_.directory, place_.log);
    std::string ignored;  // what stood there was ours when it was read
    Read(place, &ignored);
    return;
  }
  // Under the lock, the file is as the index found it.
  if (file_.ReadBody()) Take(ParseLogBody(file_.body(), place_.directory), file_.body().size());
}

std::string BuildLog::IndexBytes(const std::string& key) {
  // Nothing was written since, or the log was not opened in this run:
  // the table stands while the log's file is as it says.
  if (indexed_ || (place_.log.empty() && index_ != nullptr)) return std::string(index_->bytes());
  const bool open = file_.open();
  // Without a whole log and a known file identity no index can be tied to the file, so the answer
  // is empty.
  if (torn_ || (!open && readAs_ == os::FileIdentity())) return "";
  LogFileState state;
  state.identity = open ? file_.identity() : readAs_;
  state.lines = lines_;
  state.bytes = bytes_;
  return FormatLogIndex(key, state, entries_);
}

// True only if command and identity both match what was logged. The index holds just a hash of the
// command; the parsed log compares the full text.
bool BuildLog::Vouches(const std::string& output, const std::string& command,
                       const OutputIdentity& identity) {
  if (indexed_) return VouchesHash(output, HashCommand(command), identity);
  const LogEntry* entry = Find(output);
  return entry != nullptr && entry->command == command && entry->identity == identity;
}

// For callers that have only the hash. It answers from the index or from the entries, and does not
// force a Load.
bool BuildLog::VouchesHash(const std::string& output, uint64_t commandHash,
                           const OutputIdentity& identity) {
  if (indexed_) {
    uint64_t hash = 0;
    OutputIdentity logged;
    return index_->Find(output, &hash, &logged) && hash == commandHash && logged == identity;
  }
  const LogEntry* entry = Find(output);
  return entry != nullptr && entry->identity == identity &&
         HashCommand(entry->command) == commandHash;
}

// An unknown output and one logged without inputs both give an empty list.
std::vector<std::string> BuildLog::InputsOf(const std::string& output) {
  if (indexed_) return index_->InputsOf(output);
  const LogEntry* entry = Find(output);
  return entry != nullptr ? entry->inputs : std::vector<std::string>();
}

// Replaces the log with its directory line alone and opens it again for appending. place_ must be
// set already.
bool BuildLog::Begin(bool replacesNothing, std::string* error) {
  entries_.clear();
  const std::string line = kDirectoryLine + Escape(place_.directory) + "\n";
  // Windows replaces no file that is open, whatever it shares; the lock,
  // not the log, keeps other runs out meanwhile.
  file_.Close();
  // A first log vouches for nothing yet: lost in a crash, or left empty,
  // it is begun again. One that replaces a log waits for the disk.
  if (!ReplaceOwnFile(place_.log, kLogFormat, line, error,
                      replacesNothing ? Durability::kRemade : Durability::kDurable))
    return false;
  if (file_.Open(place_.log, kLogFormat, place_.bound, true) != OwnState::kOurs) {
    *error = "cannot write " + place_.log + ": it changed while orlixmake wrote it";
    return false;
  }
  lines_ = 1;
  bytes_ = line.size();
  return true;
}

// Keeps the file open only during the call and changes nothing on disk: a torn tail is noted in
// torn_, not cut off. A missing log is no error and gives true with no entries.
bool BuildLog::Read(const LogPlace& place, std::string* error) {
  place_ = place;
  OwnFile file;
  const os::FileIdentity* known = index_ != nullptr ? &index_->state().identity : nullptr;
  const OwnState state = file.Open(place.log, kLogFormat, place.bound, false, known);
  if (state == OwnState::kForeign) {
    *error = file.error();
    return false;
  }
  // Remembered because the file is closed on return, and IndexBytes needs an identity to tie its
  // table to. Clearing it first keeps a result from an earlier Read out.
  readAs_ = os::FileIdentity();
  if (state == OwnState::kOurs && known != nullptr && file.identity() == *known) {
    existed_ = indexed_ = true;
    readAs_ = *known;
    return true;
  }
  LogBody body = ParseLogBody(file.body(), place.directory);
  existed_ = state == OwnState::kOurs && body.forDirectory;
  if (existed_) readAs_ = file.identity();
  Take(std::move(body), file.body().size());
  return true;
}

// The pointer goes into entries_: it survives new records of other outputs, but not Forget of this
// one or Clear.
const LogEntry* BuildLog::Find(const std::string& output) {
  Load();
  auto found = entries_.find(output);
  return found == entries_.end() ? nullptr : &found->second;
}

const std::map<std::string, LogEntry>& BuildLog::entries() {
  Load();
  return entries_;
}

// Every added line passes here, so that the counts Compact and IndexBytes use include it.
bool BuildLog::Append(const std::string& line) {
  ++lines_;
  bytes_ += line.size();
  return file_.Append(line);
}

bool BuildLog::Record(const std::string& output, const std::string& command,
                      const OutputIdentity& identity, std::vector<std::string> inputs) {
  // The index cannot take a change, so the full entries are needed first. This also clears
  // indexed_, which makes IndexBytes build a new table rather than return the old one.
  Load();
  LogEntry& entry = entries_[output];
  entry.command = command;
  entry.identity = identity;
  entry.inputs = std::move(inputs);
  return Append(FormatLine(output, &entry));
}

bool BuildLog::Forget(const std::string& output) {
  Load();
  // An output that was never logged needs no line, and that counts as success.
  if (entries_.erase(output) == 0) return true;
  return Append(FormatLine(output, nullptr));
}

// Forgets everything and removes the file, closing it first. With no open file and readAs_ reset,
// IndexBytes then answers with an empty string. The lock is not released here.
bool BuildLog::Clear() {
  indexed_ = false;
  readAs_ = os::FileIdentity();
  entries_.clear();
  file_.Close();
  return RemoveOwnFile(place_.log, kLogFormat);
}

void BuildLog::Compact() {
  const size_t outputs = indexed_ ? index_->size() : entries_.size();
  const bool nearBound = bytes_ > place_.bound / 4;
  // Rewrites only a log opened for writing. It takes at least 100 lines and three per output: 10
  // outputs wait for 100 lines, 50 for 150. A body over a quarter of the bound is rewritten
  // whatever its line count.
  if (!file_.open() || (!nearBound && (lines_ < 100 || lines_ < 3 * outputs))) return;
  // Must come before file_.Close, since it reads the body through the open file, and before the
  // new body is put together from entries_.
  Load();
  std::string body = kDirectoryLine + Escape(place_.directory) + "\n";
  for (const auto& e : entries_) body += FormatLine(e.first, &e.second);
  std::string error;
  file_.Close();  // Windows renames over no file that is open
  const bool replaced = ReplaceOwnFile(place_.log, kLogFormat, body, &error);
  if (file_.Open(place_.log, kLogFormat, place_.bound, true) != OwnState::kOurs || !replaced)
    return;  // the old log stands, still true
  // One line per output plus the directory line.
  lines_ = entries_.size() + 1;
  bytes_ = body.size();
}

}  // namespace orlix
