// The operating-system services the library needs beyond the command runner:
// environment, current directory, file existence and file times.
// os-posix.cpp and os-win32.cpp implement it; the build picks one.
#ifndef ORLIXMAKE_PLATFORM_OS_H_
#define ORLIXMAKE_PLATFORM_OS_H_

#include <cstdint>
#include <memory>
#include <string>

namespace orlix {
namespace os {

// The variable the tools' programs are found through, and its list separator.
extern const char kPathVariable[];
extern const char kPathListSeparator;
// The separator the library writes between path components.
extern const char kDirSeparator;

// Whether c separates path components. A project written on Windows uses
// "\\"; on POSIX it counts as well, so such a project builds unchanged.
bool IsDirSeparator(char c);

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

// Whether a directory search finds an entry, file or directory, at path.
bool Exists(const std::string& path);

// A file's modification time in the finest unit the OS keeps (nanoseconds on
// POSIX, 100 ns on Windows); only the order of two times means anything.
using FileTime = int64_t;

// Opens path read-only, reads its time and closes it. False when it cannot be
// opened, or names a directory.
bool ReadFileTime(const std::string& path, FileTime* time);

// A file read as text, in the pieces that fgets gives: at most size - 1
// bytes, through the first "\n" when one comes within them, NUL-terminated.
// One object serves one file after another.
class TextFile {
 public:
  TextFile();
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Closes the file it had, opens path for reading and reads its time.
  // False when path cannot be opened, or names a directory.
  bool Open(const std::string& path, FileTime* time);
  // The next piece into buffer, of size bytes; false at the end of the file.
  bool ReadPiece(char* buffer, int size);
  void Close();

 private:
  struct State;  // the OS's handle and buffer
  std::unique_ptr<State> state_;
};

}  // namespace os
}  // namespace orlix

#endif  // ORLIXMAKE_PLATFORM_OS_H_
