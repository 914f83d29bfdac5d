// The files orlixmake keeps for itself (the build log, its lock, the checked
// note, the dependency cache), opened as the library opens headers: never
// through a symbolic link, never blocking, only a regular file, never read
// past a bound, and known as ours by the line each begins with. What stands
// in the place of one of ours and is not ours (a user's file, a link, a
// FIFO, a directory) is never written over. Written whole by a temporary
// file, created exclusively, renamed over the old one.
//
// The OS calls are in own_file-posix.cpp and own_file-win32.cpp; what the
// bytes say is decided in own_file.cpp.
#ifndef ORLIXMAKE_HOST_OWN_FILE_H_
#define ORLIXMAKE_HOST_OWN_FILE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/os.h"

namespace orlix {

// One kind of orlixmake's own files.
struct OwnFormat {
  const char* what;    // in messages: "build log"
  const char* header;  // its first line, without the line end: "# orlixmake log 2"
  // Whether firstLine (without its line end) begins what an older orlixmake
  // wrote in this file's place before it had a header; null: none did.
  bool (*older)(const std::string& firstLine);
};

enum class OwnState {
  kMissing,  // nothing there
  kOurs,     // ours, of this format, within its bound
  kStale,    // ours, but empty, of another version, or too large: written afresh
  kForeign,  // not ours: never written over
};

// What a regular file of size bytes is, from its first bytes (at least its
// first line, or all of it when shorter): ours when they begin with
// format's header line; also ours, but stale, when the file is empty, when
// its first line is that of another file of orlixmake's ("# orlixmake ...")
// or of an older orlixmake, or when it is larger than bound.
OwnState ClassifyOwnFile(const OwnFormat& format, const std::string& start, uint64_t size,
                         uint64_t bound);

// How many bytes after the header line the body of a file of format
// begins: the header and its line end.
size_t OwnHeaderSize(const OwnFormat& format);

// The bound on a log or cache of a project of files Files: far above what
// any build of it writes, far below what a machine cannot read at once.
uint64_t OwnFileBound(size_t files);

// One of orlixmake's own files, open.
class OwnFile {
 public:
  OwnFile() = default;
  ~OwnFile();
  OwnFile(const OwnFile&) = delete;
  OwnFile& operator=(const OwnFile&) = delete;

  // Opens the file at path and reads it whole when it is ours, of format,
  // and within bound: kOurs, with body() what follows the header; write:
  // it stays open for appending. kMissing, kStale (closed again: to be
  // written afresh with ReplaceOwnFile) or kForeign, with error() saying
  // what is there instead; a file that cannot be opened is kForeign too.
  // unlessAs: when the file has that identity, only its first line is
  // read (to tell that it is ours) and body() stays empty: its caller
  // knows what it holds.
  OwnState Open(const std::string& path, const OwnFormat& format, uint64_t bound, bool write,
                const os::FileIdentity* unlessAs = nullptr);
  // Reads the body of a file opened for writing whose body Open left
  // unread; false on failure.
  bool ReadBody();
  // Opens the file at path as a lock, creating it when it is missing; a
  // new (empty) one is given format's header once locked. False, with
  // error() set, when what is there is not ours or cannot be opened.
  bool OpenLock(const std::string& path, const OwnFormat& format);
  // Takes the lock of a file OpenLock opened, without waiting: true when
  // taken; false when another process holds it, or, with error() set, when
  // it cannot be taken at all.
  bool TryLock();

  const std::string& body() const { return body_; }
  const std::string& error() const { return error_; }
  // Whether a file is open.
  bool open() const { return handle_ != -1; }
  // What the file was like when Open found it ours (the bytes read are of
  // that file); once this process wrote to it while open, what it is like
  // now.
  os::FileIdentity identity() const;
  // Stamps the open file with the present, as its file system stamps files
  // (a coarse clock that lags the system's, or one finer than it), and
  // returns that time; 0 when it cannot be told.
  int64_t Touch();

  // Cuts the body to its first size bytes; false on failure.
  bool TruncateBody(size_t size);
  // Writes bytes at the end in one write; false when not all were written.
  bool Append(const std::string& bytes);
  void Close();

 private:
  // What bytes, read of the open file of size at path (whole, or its first
  // line), say it is. Keeps the body of a file that is ours unless it was
  // known; closes the file unless it is ours and opened to write.
  OwnState Take(const std::string& path, const OwnFormat& format, std::string* bytes, uint64_t size,
                uint64_t bound, bool known, bool write);

  std::string path_;
  const OwnFormat* format_ = nullptr;
  intptr_t handle_ = -1;  // the descriptor, or the Windows handle; -1 when closed
  std::string body_;
  std::string error_;
  os::FileIdentity identity_;
  // Whether the open file may have changed since identity_ was taken: by
  // this process's writes (no other writes a file of ours that it opened
  // or locked meanwhile).
  bool changed_ = true;
};

// One of orlixmake's own files read whole into memory of this process: the
// cache, which is used where it lies. Read once and checked, it is never
// trusted again as a file (another process may cut it short or write into
// it while a run uses it; a mapping of it would then fault or change under
// the checks); what a run uses is this copy alone.
class WholeOwnFile {
 public:
  WholeOwnFile() = default;
  WholeOwnFile(const WholeOwnFile&) = delete;
  WholeOwnFile& operator=(const WholeOwnFile&) = delete;

  // Reads the file at path, opened as OwnFile::Open opens it, when it is
  // ours, of format, and within bound: kOurs, with bytes() the whole file,
  // its header line included, from an 8-byte boundary (where the parts of
  // a file laid out on such boundaries keep them), until the next Open or
  // Clear. Otherwise kMissing, kStale or kForeign (with error()) as
  // OwnFile::Open says, and bytes() empty; a file larger than bound is
  // never read past its first line.
  OwnState Open(const std::string& path, const OwnFormat& format, uint64_t bound);

  std::string_view bytes() const { return bytes_; }
  const std::string& error() const { return error_; }
  // Lets go of the bytes: bytes() is empty from then on.
  void Clear();

 private:
  // What the bytes read of the file of size at path say it is (kForeign
  // when it could not be read); lets go of them unless it is ours.
  OwnState Take(const std::string& path, const OwnFormat& format, uint64_t size, uint64_t bound,
                bool read);

  // On the heap, whose blocks begin on a boundary of at least 8 bytes
  // (operator new's alignment): a file of ours, its header line alone
  // longer than a string holds inside itself, is read into one.
  std::string bytes_;
  std::string error_;
};

// Takes the lock of a file OpenLock opened, waiting while another process
// holds it: says so once through waiting, and between tries calls pause,
// which waits a little and tells whether a signal came.
enum class LockWait { kTaken, kInterrupted, kFailed /* lock->error() says why */ };
LockWait WaitForLock(OwnFile* lock, const std::function<void()>& waiting,
                     const std::function<bool()>& pause);

// How a file that replaces another reaches the disk.
enum class Durability {
  // Before it is renamed over what was there, so that a crash leaves the
  // old file or the new one, never a torn one.
  kDurable,
  // As the system writes it back, for a file that a run can make again and
  // whose every byte is checked when it is read (the cache, a kept layout,
  // a checked note, a first log that vouches for nothing yet): a crash may
  // leave it old, new or empty, each of which the next run takes as it is
  // or as stale. Waiting for it to reach the
  // disk at the end of a build waited for every output the build wrote too.
  kRemade,
};

// Writes pieces, one after another, to path through a temporary file beside
// it, created exclusively (never through a link planted in its place),
// renamed over path, reaching the disk as durability says. False, with
// error saying why, when it is not written; what was at path stays.
bool WriteByRename(const std::string& path, std::initializer_list<std::string_view> pieces,
                   std::string* error, Durability durability = Durability::kDurable);

// Writes format's header and body to path as WriteByRename does, unless
// what is at path is not ours, first removing what a run killed while it
// wrote path left beside it (see RemoveLeftTemporaries). False, with error
// saying why, when it is not written; what was there stays.
bool ReplaceOwnFile(const std::string& path, const OwnFormat& format, std::string_view body,
                    std::string* error, Durability durability = Durability::kDurable);

// Removes the temporary files that WriteByRename made for path beside it
// and a run killed meanwhile left: regular files named as they are named
// ("NAME.new-PROCESS-N"), of a process that no longer runs (one that runs
// may be writing its own). Nothing else in the directory is touched.
void RemoveLeftTemporaries(const std::string& path);

// Whether the process whose number is id runs; true when that cannot be
// told.
bool ProcessRuns(uint64_t id);

// Removes the file at path when it is ours; true when it is gone or was
// never there, false (it stays) when it is not ours.
bool RemoveOwnFile(const std::string& path, const OwnFormat& format);

// "Debug/.orlixmake_log is a symbolic link, not orlixmake's build log: ..."
// for a file found not ours; what is "a symbolic link".
std::string NotOursMessage(const std::string& path, const OwnFormat& format,
                           const std::string& what);

}  // namespace orlix

#endif  // ORLIXMAKE_HOST_OWN_FILE_H_
