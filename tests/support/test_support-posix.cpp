/*
 * Carries out the support header's helpers on Linux through /proc, file modes, capabilities, a
 * named pipe and posix_spawn. The blockers take an access right away in their constructor, note in
 * holds_ whether that really took effect, and give the right back in their destructor. A
 * ChildProcess is killed and waited for at most once, which reaped_ keeps track of. The job
 * server's state is the bytes in its pipe, so counting tokens means taking them out and writing
 * them back.
 */
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/securebits.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tests/support/test_support.h"

extern char** environ;

namespace orlix {
namespace test {

std::string ExecutableDir() {
  char buffer[PATH_MAX];
  // readlink writes no final null, so the string is built from the length it returns.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) throw std::runtime_error("cannot find the test program");
  std::string path(buffer, static_cast<size_t>(n));
  // The final slash stays, so callers append a bare name: "/b/tests/run" gives "/b/tests/".
  return path.substr(0, path.rfind('/') + 1);
}

std::string ToolPath() { return ExecutableDir() + "omtool"; }


std::string LibraryPath() { return ExecutableDir() + "liborlixmake.so"; }

LoadedLibrary::LoadedLibrary() {
  // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a test.
  handle_ = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) throw std::runtime_error(dlerror());
  entry_ = reinterpret_cast<OrlixMakeEntryFn>(dlsym(handle_, "OrlixMakeEntry"));
}

LoadedLibrary::~LoadedLibrary() { dlclose(handle_); }

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orlixmake-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so pattern must be writable and holds
  // the real path afterwards.
  if (mkdtemp(&pattern[0]) == nullptr)
    throw std::runtime_error("cannot make a temporary directory");
  path_ = pattern + "/";
}

TempDir::~TempDir() {
  // The error_code form reports a failed removal instead of throwing, which a destructor must not
  // do.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void MakeDirectory(const std::string& path) { std::filesystem::create_directories(path); }

std::string SourceTreePath(const std::string& utf8) { return utf8; }

std::string Utf8(const std::string& native) { return native; }

void SetModificationTime(const std::string& path, int64_t seconds, int64_t nanoseconds) {
  // The first entry is the access time, the second the modification time.
  timespec times[2] = {{static_cast<time_t>(seconds), static_cast<long>(nanoseconds)},
                       {static_cast<time_t>(seconds), static_cast<long>(nanoseconds)}};
  if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
    throw std::runtime_error("cannot set the time of " + path);
}

std::string CurrentDir() { return std::filesystem::current_path().string(); }

void ChangeDir(const std::string& path) { std::filesystem::current_path(path); }

int OpenHandleCount() {
  int count = 0;
  DIR* fds = opendir("/proc/self/fd");
  while (dirent* entry = readdir(fds)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(fds);
  // With descriptors 0, 1 and 2 open, the listing also shows the stream's own: 4 counted, 3
  // returned.
  return count - 1;  // the directory stream's own descriptor
}

uintptr_t OpenInheritable() {
  int fd = open("/dev/null", O_RDONLY);  // no O_CLOEXEC
  if (fd < 0) throw std::runtime_error("cannot open /dev/null");
  return static_cast<uintptr_t>(fd);
}

void CloseInheritable(uintptr_t number) { close(static_cast<int>(number)); }

size_t ProcessMemory() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  // statm counts in pages: 500 resident pages of 4096 bytes give 2048000.
  return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

int WithLittleMemory(int (*body)()) {
#if defined(__SANITIZE_ADDRESS__)
  (void)body;
  // body does not run here; -1 can be neither an exit status nor 128 plus a signal.
  return -1;
#else
  // The limit is set in a child, so this process keeps its own address space unlimited by it.
  // _exit leaves without running the exit handlers and flushing the buffers copied from the
  // parent.
  pid_t child = fork();
  if (child == 0) {
    rlimit limit = {size_t{1} << 30, size_t{1} << 30};
    setrlimit(RLIMIT_AS, &limit);
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  // An exit with 3 gives 3; an end by SIGSEGV, signal 11, gives 139.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
#endif
}

RemovalBlocker::RemovalBlocker(const std::string& path) {
  // Removing a file takes write permission on its directory, not on the file, so the directory is
  // what gets locked.
  const std::string dir = std::filesystem::path(path).parent_path().string();
  // A bare name such as "a.txt" has an empty parent path, which stands for the current directory.
  held_ = dir.empty() ? "." : dir;
  if (chmod(held_.c_str(), 0555) != 0) return;
  // Where the directory's mode binds nothing, the file can be removed all the same.
  holds_ = access(held_.c_str(), W_OK) != 0;
}

RemovalBlocker::~RemovalBlocker() { chmod(held_.c_str(), 0755); }

namespace {

// This thread's powers, read or set: the first 32 are in data[0].
struct Powers {
  // The 0 is a process id and means the calling thread; other threads keep their powers.
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  bool Read() { return syscall(SYS_capget, &header, data) == 0; }
  bool Write() { return syscall(SYS_capset, &header, data) == 0; }
};

// Tries the listing itself, since mode bits alone do not tell what a thread with capabilities may
// do.
bool Lists(const std::string& path) {
  DIR* listing = opendir(path.c_str());
  if (listing != nullptr) closedir(listing);
  return listing != nullptr;
}

}  // namespace

UnlistableDirectory::UnlistableDirectory(const std::string& path) : path_(path) {
  if (chmod(path.c_str(), 0) != 0) return;
  Powers powers;
  if (geteuid() == 0 && powers.Read()) {
    // Root's powers to read and search any directory leave this thread's
    // effective set (it may take them back), and what it starts is given
    // none of root's powers at all.
    securebits_ = prctl(PR_GET_SECUREBITS);
    if (securebits_ < 0 || prctl(PR_SET_SECUREBITS, securebits_ | SECBIT_NOROOT) != 0) return;
    // Kept before the bits are cleared, for the destructor to put back. Only the effective set
    // shrinks; the permitted set still holds both powers, which is what allows that.
    effective_ = powers.data[0].effective;
    powers.data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    if (!powers.Write()) return;
  }
  // Stays unset on the early returns above, so a test can tell that the directory may still be
  // listable.
  holds_ = !Lists(path);
}

UnlistableDirectory::~UnlistableDirectory() {
  Powers powers;
  if (securebits_ >= 0 && powers.Read()) {
    powers.data[0].effective = effective_;
    powers.Write();
    prctl(PR_SET_SECUREBITS, securebits_);
  }
  chmod(path_.c_str(), 0755);
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& dir, const std::string& outputFile) {
  std::vector<std::string> words = {ExecutableDir() + program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into the strings of words, so words must not change or grow from here until the
  // spawn.
  for (std::string& word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // File actions run in the order they were added: the output file is opened before the change of
  // directory, so a relative outputFile is resolved against this process's directory, not dir.
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  // Standard error shares the open file and its offset, so neither stream overwrites the other.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // In a session of its own the child is outside this process's group, and a Ctrl+C at the
  // terminal does not reach it.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start " + program);
  id_ = static_cast<uint32_t>(pid);
}

ChildProcess::~ChildProcess() {
  // Once waited for, the id may belong to another process, so it must not be signalled again.
  if (reaped_) return;
  Kill();
  Wait();
}

void ChildProcess::Kill() { kill(static_cast<pid_t>(id_), SIGKILL); }

int ChildProcess::Wait() {
  int status = 0;
  // A signal handled here can interrupt the wait; it is then simply repeated.
  while (waitpid(static_cast<pid_t>(id_), &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool UnderWine() { return false; }

// A process that ended but was not waited for still has its /proc entry, so it is not gone yet,
// though ProcessRunning already says false.
bool ProcessGone(uint32_t processId) {
  struct stat st;
  return stat(("/proc/" + std::to_string(processId)).c_str(), &st) != 0;
}

bool ProcessRunning(uint32_t processId) {
  std::ifstream stat("/proc/" + std::to_string(processId) + "/stat");
  std::string pid, name, state;
  if (!(stat >> pid >> name >> state)) return false;
  // The third field is the state: Z is a zombie, X a dead process.
  return state != "Z" && state != "X";
}

void EndProcess(uint32_t processId) { kill(static_cast<pid_t>(processId), SIGKILL); }

TestJobServer::TestJobServer(int tokens) {
  const std::string path = dir_ / "jobserver";
  if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("cannot make a named pipe");
  // Open both ways, so that neither end waits for the other and it never
  // reads as ended.
  const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open the named pipe");
  handle_ = static_cast<uintptr_t>(fd);
  auth_ = "fifo:" + path;
  Add(tokens);
}

TestJobServer::~TestJobServer() { close(static_cast<int>(handle_)); }

std::string TestJobServer::MissingAuth() const { return "fifo:" + dir_ / "missing"; }

// The pipe does not block, so the read fails once it is empty and ends the loop. Until Add puts
// the tokens back, another client finds none.
int TestJobServer::Tokens() {
  const int fd = static_cast<int>(handle_);
  char token;
  int count = 0;
  while (read(fd, &token, 1) == 1) ++count;
  Add(count);
  return count;
}

void TestJobServer::Add(int tokens) {
  // Each token is one byte: Add(3) puts "+++" in the pipe, and 0 writes nothing.
  for (int i = 0; i < tokens; ++i) {
    if (write(static_cast<int>(handle_), "+", 1) != 1)
      throw std::runtime_error("cannot write a token");
  }
}

std::string ByQuoting(const std::string& posix, const std::string&) { return posix; }

std::string Slashed(std::string text) { return text; }

std::string NameOnDisk(const std::string& path) { return path; }

}  // namespace test
}  // namespace orlix
