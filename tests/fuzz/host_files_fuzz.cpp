// Feeds arbitrary bytes to the readers of orlixmake's own files, as they
// would stand on disk in the place of the build log, the checked note or
// the dependency cache, and checks what the readers promise: nothing
// crashes or reads past its bound, a file is taken as ours only after its
// own header line, the log counts only complete lines and measures them by
// their bytes, and every entry it takes is written out and read back the
// same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/build_log.h"
#include "host/checked_note.h"
#include "host/host_files.h"
#include "host/own_file.h"

namespace {

using namespace orlix;

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

const uint64_t kBound = 2048;

// The body of bytes when a reader of format takes them as ours.
bool Ours(const OwnFormat& format, const std::string& bytes, std::string* body) {
  const OwnState state = ClassifyOwnFile(format, bytes, bytes.size(), kBound);
  const std::string header = std::string(format.header) + "\n";
  if (bytes.empty()) Require(state == OwnState::kStale);
  if (state != OwnState::kOurs) return false;
  Require(bytes.compare(0, header.size(), header) == 0 && bytes.size() <= kBound);
  *body = bytes.substr(OwnHeaderSize(format));
  return true;
}

void ReadLog(const std::string& bytes) {
  std::string body;
  if (!Ours(kLogFormat, bytes, &body)) return;
  const LogBody log = ParseLogBody(body, "/p/");
  Require(log.whole <= body.size() && (log.whole == 0 || body[log.whole - 1] == '\n'));
  size_t lines = 0;
  for (size_t i = 0; i < log.whole; ++i) lines += body[i] == '\n' ? 1 : 0;
  Require(lines == log.lines && (log.forDirectory || log.entries.empty()));
  for (const auto& entry : log.entries) {
    std::string output;
    LogEntry again;
    bool forgotten = true;
    std::string line = BuildLog::FormatLine(entry.first, &entry.second);
    line.pop_back();  // its line end
    Require(BuildLog::ParseLine(line, &output, &again, &forgotten) && !forgotten);
    Require(output == entry.first && again.command == entry.second.command &&
            again.identity == entry.second.identity);
  }
}

void ReadNote(const std::string& bytes) {
  std::string body;
  if (!Ours(kCheckedNoteFormat, bytes, &body)) return;
  // A note vouches only by being exactly what would be written now.
  Require((body == FormatCheckedNote("Debug", os::FileIdentity(), "")) ==
          (bytes == std::string(kCheckedNoteFormat.header) + "\n" +
                        FormatCheckedNote("Debug", os::FileIdentity(), "")));
}

// The cache's bytes after its header go to the library, whose own reader
// is fuzzed with the library; here, what the host takes as its cache.
void ReadCache(const std::string& bytes) {
  std::string body;
  if (Ours(kCacheFormat, bytes, &body))
    Require(body.size() + OwnHeaderSize(kCacheFormat) == bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the file; the rest is what stands in its place,
  // after the header that file begins with when the byte asks for it (and
  // for the log, the line of the directory it was written for).
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const OwnFormat* formats[] = {&kLogFormat, &kCheckedNoteFormat, &kCacheFormat};
  const int which = data[0] % 3;
  std::string bytes = rest;
  if ((data[0] & 4) != 0)
    bytes = std::string(formats[which]->header) + "\n" + (which == 0 ? "# for /p/\n" : "") + rest;
  if (which == 0) ReadLog(bytes);
  if (which == 1) ReadNote(bytes);
  if (which == 2) ReadCache(bytes);
  return 0;
}
