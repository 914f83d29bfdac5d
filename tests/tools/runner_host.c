/*
 * A host of the plain interface in C, written against orlixmake/abi.h
 * alone, that compiles one File and prints what its report held and
 * whether the object is there: the suites run it with what a host may do
 * to the children of its process, and with commands whose parameters hold
 * a shell's characters.
 *
 *   runner_host LIBRARY COMPILER SIGCHLD PARAMETERS
 *
 * SIGCHLD is "default", "ignore" (SIG_IGN) or "reap" (a handler that reaps
 * every child with waitpid(-1)), either of the last two followed by
 * "-without-pidfd" for a kernel that offers no pidfd (a seccomp filter
 * refuses pidfd_open); on Windows only "default". PARAMETERS are
 * the File's own for the configuration Debug, "-" for none. The File is
 * a.c, its object Debug/a.o; run it in the project's directory.
 */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <string.h>

#include "examples/c-host/host_document.h"
#include "orlixmake/abi.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
/* What is printed is compared byte for byte: no CR before each LF. */
static void BinaryOutput(void) { _setmode(_fileno(stdout), _O_BINARY); }
static void CurrentDirectory(char* buffer, size_t size) {
  GetCurrentDirectoryA((DWORD)size, buffer);
}
static int HandleChildren(const char* how) { return strcmp(how, "default") == 0; }
#else
#include <dlfcn.h>
#include <errno.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
static void BinaryOutput(void) {}
static void CurrentDirectory(char* buffer, size_t size) {
  if (getcwd(buffer, size) == NULL) buffer[0] = '\0';
}
/* As a host that cares for no child's end reaps them: every one there is. */
static void ReapAll(int signal) {
  int saved = errno;
  (void)signal;
  while (waitpid(-1, NULL, WNOHANG) > 0) {
  }
  errno = saved;
}
/* From here on, in this process and its children, pidfd_open fails as on
 * a kernel before 5.3. */
static int RefusePidfds(void) {
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_open, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog program;
  program.len = (unsigned short)(sizeof filter / sizeof filter[0]);
  program.filter = filter;
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}
static int HandleChildren(const char* how) {
  static const char kWithout[] = "-without-pidfd";
  char base[16];
  size_t length = strlen(how);
  struct sigaction action;
  if (length > sizeof kWithout - 1 && length - (sizeof kWithout - 1) < sizeof base &&
      strcmp(how + length - (sizeof kWithout - 1), kWithout) == 0) {
    length -= sizeof kWithout - 1;
    memcpy(base, how, length);
    base[length] = '\0';
    if (!RefusePidfds()) return 0;
    how = base;
  }
  memset(&action, 0, sizeof action);
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  if (strcmp(how, "ignore") == 0) {
    action.sa_handler = SIG_IGN;
  } else if (strcmp(how, "reap") == 0) {
    action.sa_handler = ReapAll;
  } else {
    return strcmp(how, "default") == 0;
  }
  return sigaction(SIGCHLD, &action, NULL) == 0;
}
#endif

static HostString* ORLIXMAKE_CALL Prepare(HostString* command, const char* configuration,
                                          const ProjectNode* node, int32_t execute) {
  (void)configuration;
  (void)node;
  (void)execute;
  return command;
}

static void ORLIXMAKE_CALL Report(const char* output, int32_t length, uint32_t processId,
                                  uint32_t exitCode) {
  printf("report: %s, exit code %lu, output \"%.*s\"\n",
         processId != 0 ? "a process" : "no process", (unsigned long)exitCode, (int)length, output);
}

int main(int argc, char** argv) {
  static MakeInterface record;
  static char projectDir[4096];
  ProjectNode *rootNode, *fileNode;
  OrlixMakeEntryFn entry;
  void* library;
  FILE* object;

  BinaryOutput();
  if (argc != 5 || !HandleChildren(argv[3])) {
    fprintf(stderr, "usage: runner_host LIBRARY COMPILER default|ignore|reap PARAMETERS\n");
    return 2;
  }
  library = LoadLibraryFile(argv[1]);
  if (library == NULL || (entry = (OrlixMakeEntryFn)Symbol(library, "OrlixMakeEntry")) == NULL) {
    fprintf(stderr, "runner_host: no OrlixMakeEntry in %s\n", argv[1]);
    return 1;
  }

  /* OrlixProject > Files > File > CParam, and Configurations >
   * Configuration Debug. */
  rootNode = Element(NULL, "OrlixProject");
  fileNode = Element(Element(rootNode, "Files"), "File");
  Attribute(fileNode, "FileType", "1");
  Attribute(fileNode, "RelativePath", "a.c");
  Attribute(fileNode, "Output", "a.o");
  Attribute(Element(fileNode, "CParam"), strcmp(argv[4], "-") == 0 ? "Release" : "Debug", argv[4]);
  Attribute(Element(Element(rootNode, "Configurations"), "Configuration"), "Name", "Debug");

  record.name = Text("runner_host");
  record.prepareCommand = Prepare;
  record.reportOutput = Report;
  entry(&record);

  /* The tools run in ProjectDir, while CompileFile makes the
   * configuration's directory current. */
  CurrentDirectory(projectDir, sizeof projectDir);
  if (SetUpWithOneTool(&record, argv[2], projectDir, "runner_host", rootNode) != 1) {
    fprintf(stderr, "runner_host: Setup refused the settings\n");
    return 1;
  }
  record.compileFile("Debug", fileNode);
  object = fopen("Debug/a.o", "rb");
  printf("object: %s\n", object != NULL ? "there" : "missing");
  if (object != NULL) fclose(object);
  return 0;
}
