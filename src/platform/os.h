// The operating-system services the library needs beyond the command runner:
// environment, current directory, file identities and times, reading
// regular files, removing one, and the words of a command line.
// os-posix.cpp and os-win32.cpp implement it; the build picks one.
#ifndef ORLIXMAKE_PLATFORM_OS_H_
#define ORLIXMAKE_PLATFORM_OS_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orlix {
namespace os {

// The variable the tools' programs are found through, and its list separator.
extern const char kPathVariable[];
extern const char kPathListSeparator;
// The separator the library writes between path components.
extern const char kDirSeparator;
// Whether the compilers of this system also take options that begin with
// "/" ("/I DIR").
extern const bool kSlashOptions;

// Whether c separates path components. A project written on Windows uses
// "\\"; on POSIX it counts as well, so such a project builds unchanged.
// Inline: every path the library looks at is walked with it.
inline bool IsDirSeparator(char c) { return c == '/' || c == '\\'; }

// Whether path is absolute: "/..." on POSIX; "X:\\...", "\\\\server" or a
// leading separator on Windows.
bool IsAbsolutePath(const std::string& path);

// A path from the project document in the form the OS opens: on POSIX every
// "\\" becomes "/"; on Windows the text is unchanged.
std::string NativePath(const std::string& projectPath);

// Reads variable name; false when it is not set.
bool GetEnv(const char* name, std::string* value);
// Sets variable name for this process and every child started later.
bool SetEnv(const char* name, const std::string& value);

// The current directory in a form that RestoreCurrentDir makes current
// again, whatever its length or characters; false when it cannot be read.
// The text is opaque (on Windows it holds the system's wide characters).
bool SaveCurrentDir(std::string* saved);
bool RestoreCurrentDir(const std::string& saved);
// Makes dir current; false, with the current directory unchanged, on failure.
bool SetCurrentDir(const std::string& dir);
// The current directory as a path; empty when it cannot be read.
std::string CurrentDir();

// Whether a directory search finds an entry, file or directory, at path.
bool Exists(const std::string& path);

// A time in nanoseconds since 1970-01-01 UTC. File times have the precision
// the file system keeps (100 ns on Windows).
using FileTime = int64_t;
// The present, on the clock that stamps file times.
FileTime Now();

// What tells one version of a file from another: when any field differs,
// the file may have changed.
struct FileIdentity {
  uint64_t device = 0;  // the volume's serial number on Windows
  uint64_t inode = 0;   // the file index on Windows
  uint64_t size = 0;
  FileTime modified = 0;
  FileTime changed = 0;  // the inode's (or the file record's) change time

  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified == other.modified && changed == other.changed;
  }
  bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

enum class FileKind {
  kMissing,  // nothing there, or nothing that can be looked at
  kRegular,  // a file with contents
  kDirectory,
  kOther,  // a FIFO, a device, a socket: nothing to read
};

// What is at path, following symbolic links, and its identity.
FileKind StatPath(const std::string& path, FileIdentity* identity);

// Removes the file at path (a directory is never removed): 0, or the
// system's error number (errno, or GetLastError on Windows).
int RemoveFile(const std::string& path);

// One entry of a directory.
struct DirectoryEntry {
  std::string name;
  FileKind kind;  // what it is, through a symbolic link
  bool link;      // a symbolic link (on Windows, any reparse point)
};
// The entries of dir, "." and ".." aside, in the order the system lists
// them; most kinds come with the listing, so only links are looked at on
// their own. False, with nothing listed, when dir cannot be read whole;
// the system's error (errno, or GetLastError on Windows) then says why.
bool ListDirectory(const std::string& dir, std::vector<DirectoryEntry>* entries);

// A regular file opened for reading in blocks. Opening never blocks, and
// what is not a regular file (a FIFO, a device, a directory) is refused.
class ReadOnlyFile {
 public:
  ReadOnlyFile();
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // Closes the file it had and opens path. False when path cannot be
  // opened or is not a regular file; else identity is what was opened.
  bool Open(const std::string& path, FileIdentity* identity);
  // Reads at most size bytes into buffer: how many; 0 at the end; -1 when
  // the read failed.
  long Read(char* buffer, size_t size);
  void Close();

 private:
  struct State;  // the OS's handle
  std::unique_ptr<State> state_;
};

// The words of a command line as the tools receive them, by the C
// runtime's rules on every system (command_line.cpp): blanks and tabs
// separate words outside double quotes; 2n backslashes before a quote are n
// and the quote toggles quoting, 2n + 1 are n and a plain quote; "" inside
// quotes is one quote; every other character, a single quote, ";", "|",
// "$" and "`" among them, is plain text.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// word written so that SplitCommandLine gives it back as one word, and the
// tools receive it unchanged.
std::string QuoteWord(const std::string& word);

// text written to stand inside double quotes of a command line, so that
// the tools receive it unchanged: a quote escaped and the backslashes
// before it doubled, and those at its end too, since the closing quote
// follows.
std::string EscapeInDoubleQuotes(const std::string& text);

// Where a command's program is found: as it is when it names a directory,
// else in the first directory of pathList (the search path's value; a
// relative directory taken from workingDirectory) that has an executable
// file of that name ("program.exe" too on Windows). Empty when there is none.
std::string FindProgram(const std::string& program, const std::string& pathList,
                        const std::string& workingDirectory);

}  // namespace os
}  // namespace orlix

#endif  // ORLIXMAKE_PLATFORM_OS_H_
