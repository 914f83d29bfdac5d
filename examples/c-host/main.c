/*
 * A host of the OrlixMake library in plain C99, written against
 * orlixmake/abi.h alone: it lays out the document of examples/hello by hand,
 * builds it, builds it again and aborts that build from a second thread,
 * and prints what its hooks receive. It asks for the extension record only
 * to say how each build ended, and builds through the plain interface alone
 * when the library has none.
 *
 *   c-host LIBRARY COMPILER CXX ASSEMBLER LINKER
 *
 * Run it in the project's directory: BuildAll resolves the Files' paths
 * against the current directory, and the tools run in ProjectDir.
 */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "host_document.h"
#include "orlixmake/abi.h"

/* The few services of the system a host needs besides the library and the
 * document (host_document.h). */
#ifdef _WIN32
static DWORD WINAPI AborterMain(LPVOID unused);
static void StartAborter(void) { CloseHandle(CreateThread(NULL, 0, AborterMain, NULL, 0, NULL)); }
static void Pause(void) { Sleep(10); }
#define SEPARATOR "\\"
#else
#include <pthread.h>
#include <time.h>
static void* AborterMain(void* unused);
static void StartAborter(void) {
  pthread_t thread;
  pthread_create(&thread, NULL, AborterMain, NULL);
  pthread_detach(thread);
}
static void Pause(void) {
  struct timespec t = {0, 10000000};
  nanosleep(&t, NULL);
}
#define SEPARATOR "/"
#endif

static void File(ProjectNode* files, const char* type, const char* source, const char* object,
                 const char* parameters) {
  ProjectNode* file = Element(files, "File");
  Attribute(file, "FileType", type);
  Attribute(file, "RelativePath", source);
  Attribute(file, "Output", object);
  /* The File's own parameters for the configuration Debug. */
  Attribute(Element(file, strcmp(type, "2") == 0 ? "AsmParam" : "CParam"), "Debug", parameters);
}

static MakeInterface record;
static const OrlixExtension* extension;
static volatile int reports, aborted;

/* PrepareCommand: the command is used as the library composed it. */
static HostString* ORLIXMAKE_CALL Prepare(HostString* command, const char* configuration,
                                          const ProjectNode* node, int32_t execute) {
  printf("prepare %s (%s, %s): %s\n", node->name.text, configuration,
         execute ? "runs" : "up to date", command->text);
  return command;
}

/* ReportOutput: output is valid during the call only. */
static void ORLIXMAKE_CALL Report(const char* output, int32_t length, uint32_t processId,
                                  uint32_t exitCode) {
  printf("report: process %lu, exit code %lu, %ld bytes of output%s%.*s\n",
         (unsigned long)processId, (unsigned long)exitCode, (long)length, length ? ":\n" : "",
         (int)length, output);
  ++reports;
}

/* Abort may come from any thread while a build runs. */
#ifdef _WIN32
static DWORD WINAPI AborterMain(LPVOID unused)
#else
static void* AborterMain(void* unused)
#endif
{
  (void)unused;
  while (reports == 0) Pause();
  record.abort();
  aborted = 1;
  return 0;
}

/* How the last build ended, where the library can say. */
static void SayOutcome(void) {
  static const char* const states[] = {"none", "finished", "stopped", "aborted", "unfinished"};
  OrlixOutcome outcome;
  if (!ORLIXMAKE_OFFERS(extension, lastOutcome) || extension->lastOutcome(&outcome) != 1) return;
  printf("outcome: %s, %ld tools ran, %ld failed\n",
         outcome.state >= 0 && outcome.state <= 4 ? states[outcome.state] : "unknown",
         (long)outcome.ran, (long)outcome.failed);
}

int main(int argc, char** argv) {
  void* library;
  OrlixMakeEntryFn entry;
  MakeSettings settings;
  ProjectNode *root, *files, *configuration;
  int32_t built;

  if (argc != 6) {
    fprintf(stderr, "usage: c-host LIBRARY COMPILER CXX ASSEMBLER LINKER\n");
    return 2;
  }
  library = LoadLibraryFile(argv[1]);
  entry = library ? (OrlixMakeEntryFn)Symbol(library, "OrlixMakeEntry") : NULL;
  if (entry == NULL) {
    fprintf(stderr, "c-host: cannot load %s\n", argv[1]);
    return 1;
  }

  root = Element(NULL, "OrlixProject");
  files = Element(root, "Files");
  File(files, "1", "src" SEPARATOR "main.c", "main.o", "-c src/main.c -o Debug/main.o");
  File(files, "1", "src" SEPARATOR "greet.c", "greet.o", "-c src/greet.c -o Debug/greet.o");
  File(files, "3", "src" SEPARATOR "counter.cpp", "counter.o",
       "-c src/counter.cpp -o Debug/counter.o");
  File(files, "2", "src" SEPARATOR "sum.s", "sum.o", "src/sum.s -o Debug/sum.o");
  configuration = Element(Element(root, "Configurations"), "Configuration");
  Attribute(configuration, "Name", "Debug");
  Attribute(configuration, "LinkParam",
            "Debug/main.o Debug/greet.o Debug/counter.o Debug/sum.o -o Debug/hello");

  /* The record's name, and both hooks, before OrlixMakeEntry. */
  record.name = Text("c-host");
  record.prepareCommand = Prepare;
  record.reportOutput = Report;
  /* What the entry returns is the extension record only when it says so;
   * a library of the plain interface may return anything, the record's own
   * address most likely. */
  extension = OrlixExtensionOf(entry(&record), &record);
  if (extension != NULL)
    printf("library %s, ABI %lu\n", extension->libraryVersion, (unsigned long)extension->version);
  else
    printf("the library offers no extension record: the plain interface alone\n");

  /* Every string but InterfaceName must hold text. ToolDir goes on the
   * search path of the tools; ExtraDir is kept and not read. */
  memset(&settings, 0, sizeof settings);
  settings.compilerPath = Text(argv[2]);
  settings.altCompilerPath = Text(argv[3]);
  settings.assemblerPath = Text(argv[4]);
  settings.linkerPath = Text(argv[5]);
  settings.projectDir = Text(".");
  settings.extraDir = Text(".");
  settings.toolDir = Text(".");
  settings.interfaceName = Text("c-host");
  settings.projectRoot = root;
  if (record.setup(&settings) != 1) {
    fprintf(stderr, "c-host: Setup refused the settings\n");
    return 1;
  }

  /* The library does not make the configuration's directory: the host does. */
  MakeDirectory("Debug");
  built = record.buildAll("Debug", 0);
  printf("BuildAll answered %ld after %d reports\n", (long)built, reports);
  SayOutcome();

  /* Again, from scratch; a second thread aborts once the first tool is
   * reported, so that the link never runs. */
  reports = 0;
  StartAborter();
  built = record.buildAll("Debug", 1);
  while (!aborted) Pause();
  printf("BuildAll answered %ld after %d reports; aborted\n", (long)built, reports);
  SayOutcome();
  return built == 1 ? 0 : 1;
}
