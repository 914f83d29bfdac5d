/*
 * A host in plain C, of the plain interface alone (orlixmake/abi.h), whose
 * PrepareCommand adds -DUSE_H to every compile, as hosts add their own
 * flags: a.c includes h.h only under #ifdef USE_H. Whatever the library
 * knows of the command that runs, an edit of h.h must compile a.c again:
 * before the library compiled it (an object left by an earlier run), and
 * after. Prints what it checked; exit code 0 when every check held.
 *
 *   rewriting_host LIBRARY COMPILER CPARAM
 *
 * Run it in an empty directory: it writes the project there.
 */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "examples/c-host/host_document.h"

#ifdef _WIN32
#include <sys/utime.h>
static void SetTime(const char* path, long seconds) {
  struct _utimbuf times;
  times.actime = times.modtime = seconds;
  _utime(path, &times);
}
#else
#include <utime.h>
static void SetTime(const char* path, long seconds) {
  struct utimbuf times;
  times.actime = times.modtime = (time_t)seconds;
  utime(path, &times);
}
#endif

static void WriteText(const char* path, const char* text) {
  FILE* file = fopen(path, "wb");
  if (file == NULL) {
    fprintf(stderr, "rewriting_host: cannot write %s\n", path);
    exit(1);
  }
  fputs(text, file);
  fclose(file);
}

static MakeInterface record;
static const ProjectNode* file;
/* The compiles of file that the last build ran, and their exit codes. */
static int compiles, failedCompiles;
static const ProjectNode* running;
static char final[4096];
static HostString answer;

/* The command that runs: the composed one and the host's own flag. The
 * link is none of this test's business: it runs nothing. */
static HostString* ORLIXMAKE_CALL Prepare(HostString* command, const char* configuration,
                                          const ProjectNode* node, int32_t execute) {
  (void)configuration;
  final[0] = '\0';
  if (node == file) {
    if (execute) ++compiles;
    snprintf(final, sizeof final, "%s -DUSE_H", command->text);
  }
  running = node;
  answer = Text(final);
  return &answer;
}

static void ORLIXMAKE_CALL Report(const char* output, int32_t length, uint32_t processId,
                                  uint32_t exitCode) {
  (void)processId;
  if (running == file && exitCode != 0) {
    ++failedCompiles;
    printf("the compile failed, exit code %lu: %.*s\n", (unsigned long)exitCode, (int)length,
           output);
  }
}

static int failures;

static void Expect(int holds, const char* what) {
  printf("%s: %s\n", holds ? "ok" : "FAILED", what);
  if (!holds) ++failures;
}

/* BuildAll; whether it compiled a.c, and successfully. */
static int Built(void) {
  compiles = failedCompiles = 0;
  record.buildAll("Debug", 0);
  return compiles == 1 && failedCompiles == 0;
}

int main(int argc, char** argv) {
  void* library;
  OrlixMakeEntryFn entry;
  ProjectNode *root, *configuration;

  if (argc != 4) {
    fprintf(stderr, "usage: rewriting_host LIBRARY COMPILER CPARAM\n");
    return 2;
  }
  library = LoadLibraryFile(argv[1]);
  entry = library ? (OrlixMakeEntryFn)Symbol(library, "OrlixMakeEntry") : NULL;
  if (entry == NULL) {
    fprintf(stderr, "rewriting_host: cannot load %s\n", argv[1]);
    return 1;
  }

  WriteText("a.c", "#ifdef USE_H\n#include \"h.h\"\n#endif\nint main(void) { return 0; }\n");
  WriteText("h.h", "int h;\n");
  MakeDirectory("Debug");
  /* An object of an earlier run, after the source and before the header. */
  WriteText("Debug/a.o", "");
  SetTime("a.c", 1000000000L);
  SetTime("Debug/a.o", 1000000100L);

  root = Element(NULL, "OrlixProject");
  file = Element(Element(root, "Files"), "File");
  Attribute((ProjectNode*)file, "FileType", "1");
  Attribute((ProjectNode*)file, "RelativePath", "a.c");
  Attribute((ProjectNode*)file, "Output", "a.o");
  configuration = Element(Element(root, "Configurations"), "Configuration");
  Attribute(configuration, "Name", "Debug");
  Attribute(configuration, "CParam", argv[3]);

  record.name = Text("rewriting");
  record.prepareCommand = Prepare;
  record.reportOutput = Report;
  entry(&record);
  if (SetUpWithOneTool(&record, argv[2], ".", "rewriting", root) != 1) {
    fprintf(stderr, "rewriting_host: Setup refused the settings\n");
    return 1;
  }

  Expect(record.isOutOfDate("Debug", file) == 1,
         "before the library compiled a.c, its object is older than h.h");
  Expect(Built(), "BuildAll compiles a.c");
  Expect(record.isOutOfDate("Debug", file) == 0, "then it is current");
  WriteText("h.h", "int h, edited;\n");
  Expect(record.isOutOfDate("Debug", file) == 1, "after h.h was edited, it is out of date");
  Expect(Built(), "and BuildAll compiles it again");
  Expect(record.isOutOfDate("Debug", file) == 0, "then it is current");
  return failures == 0 ? 0 : 1;
}
