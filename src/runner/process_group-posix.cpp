#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runner/process_group.h"

namespace orlix {

namespace {

// What getdents64 writes for each entry, its name following.
struct LinuxDirent {
  uint64_t inode;
  int64_t offset;
  unsigned short length;
  unsigned char type;
};
constexpr size_t kNameAt = offsetof(LinuxDirent, type) + 1;

// The number that name spells, or -1 for a name that is no number.
long NumberOf(const char* name) {
  long n = 0;
  for (const char* c = name; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9' || n > 100000000) return -1;
    n = n * 10 + (*c - '0');
  }
  return *name != '\0' ? n : -1;
}

// The group of the process whose /proc entry is name, when it runs; 0 when
// it has ended (a zombie) or is gone. Its stat line is "pid (name) state
// parent group ...", where the name may hold anything, so the fields are
// counted from its last ')'.
pid_t RunningIn(int proc, const char* name) {
  char path[32] = {};
  size_t at = 0;
  for (const char* c = name; *c != '\0' && at < sizeof path - 6; ++c) path[at++] = *c;
  for (const char* c = "/stat"; *c != '\0'; ++c) path[at++] = *c;
  const int fd = openat(proc, path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;  // ended meanwhile
  char line[512];
  ssize_t n;
  do {
    n = read(fd, line, sizeof line - 1);
  } while (n < 0 && errno == EINTR);
  close(fd);
  ssize_t end = -1;
  for (ssize_t i = 0; i < n; ++i) {
    if (line[i] == ')') end = i;
  }
  // ") S parent group": the state, then two numbers.
  if (end < 0 || end + 3 >= n || line[end + 2] == 'Z' || line[end + 2] == 'X') return 0;
  ssize_t i = end + 3;
  long value = 0;
  for (int field = 0; field < 2; ++field) {
    while (i < n && line[i] == ' ') ++i;
    for (value = 0; i < n && line[i] >= '0' && line[i] <= '9'; ++i)
      value = value * 10 + (line[i] - '0');
  }
  return static_cast<pid_t>(value);
}

}  // namespace

size_t KeepRunningGroups(pid_t* groups, size_t count) {
  // A group with no process at all, zombies included, is gone: no look at
  // every process for it.
  size_t existing = 0;
  for (size_t g = 0; g < count; ++g) {
    if (kill(-groups[g], 0) == 0 || errno != ESRCH) groups[existing++] = groups[g];
  }
  const int proc = existing > 0 ? open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  if (proc < 0) return existing;
  size_t kept = 0;
  alignas(8) char entries[4096];
  long n = 0;
  while (kept < existing && (n = syscall(SYS_getdents64, proc, entries, sizeof entries)) > 0) {
    for (long at = 0; at < n && kept < existing;) {
      LinuxDirent entry;
      std::memcpy(&entry, entries + at, sizeof entry);
      const char* name = entries + at + kNameAt;
      const pid_t group = NumberOf(name) > 0 ? RunningIn(proc, name) : 0;
      for (size_t g = kept; group != 0 && g < existing; ++g) {
        if (groups[g] != group) continue;
        groups[g] = groups[kept];
        groups[kept++] = group;
        break;
      }
      at += entry.length;
    }
  }
  close(proc);
  // A /proc that cannot be read through says nothing: the groups are there.
  return n < 0 ? existing : kept;
}

}  // namespace orlix
