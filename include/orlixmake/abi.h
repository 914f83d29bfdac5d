/*
 * The boundary between OrlixMake and its host, in plain C.
 *
 * The host owns every record declared here. The library fills the entry slots
 * of a MakeInterface, reads MakeSettings and the project document, and never
 * frees or keeps anything the host allocated.
 *
 * A host, in order (examples/c-host/main.c is one in plain C):
 *  1. loads the library and calls OrlixMakeEntry once for each MakeInterface
 *     record of its own, its name and both hooks already filled; the records
 *     stay valid while the library is loaded;
 *  2. calls Setup before any build; the document stays valid and unchanged
 *     until the next Setup;
 *  3. makes the directory of each configuration it builds (the library makes
 *     no directory and writes no file; the one file it removes is the output
 *     of a tool that failed or was ended, see setRemoveFailedOutputs), and
 *     makes the project's directory
 *     current for BuildAll and IsOutOfDate: the Files' paths and the
 *     configuration directories resolve against the current directory, while
 *     the tools run in ProjectDir;
 *  4. calls BuildAll, CompileFile or IsOutOfDate (or the extension record's
 *     buildProjects) one at a time, from a thread of its choice; every hook
 *     is called on that thread;
 *  5. may call Abort from any thread at any time.
 *
 * Every tool ends with the process that loaded the library, even one killed
 * outright, and so does everything the tool started. On POSIX the library
 * keeps one process of its own for this from its first tool on, a fork of
 * the host in a process group of its own, which ends when the library is
 * unloaded or the host ends; on Windows each tool runs in a job that ends
 * with the host's handle to it.
 *
 * On 32-bit targets each record has exactly the byte offsets the host relies
 * on; the static assertions at the end prove it. On 64-bit targets the same
 * fields stand in the same order with pointer-sized pointers, and the regions
 * that belong to the host keep their byte sizes.
 */
#ifndef ORLIXMAKE_ABI_H
#define ORLIXMAKE_ABI_H

#include <stddef.h>
#include <stdint.h>

/* Every entry and hook uses the C calling convention. */
#if defined(_WIN32) && !defined(_WIN64)
#define ORLIXMAKE_CALL __cdecl
#else
#define ORLIXMAKE_CALL
#endif

#if defined(ORLIXMAKE_BUILDING_LIBRARY)
#if defined(_WIN32)
#define ORLIXMAKE_EXPORT __declspec(dllexport)
#else
#define ORLIXMAKE_EXPORT __attribute__((visibility("default")))
#endif
#else
#define ORLIXMAKE_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * A string that crosses the boundary. It reads as "" when allocated is 0,
 * whatever text points to, and holds text only when both allocated and length
 * are nonzero. allocated counts the terminator; length does not.
 */
typedef struct HostString {
  char* text;
  uint32_t allocated;
  uint32_t length;
} HostString;

/* One attribute of an element; the element's attributes form a ring through
 * next that starts and ends at the element's sentinel record. An element
 * without attributes has a sentinel whose next points at the sentinel. */
typedef struct AttributeRecord {
  HostString name;
  HostString value;
  uint8_t hostOwn24[4];
  struct AttributeRecord* next;
} AttributeRecord;

/* One element of the host's parsed project document: children through
 * firstChild and then each one's nextSibling, null at the end. The library
 * reads it and never changes it. */
typedef struct ProjectNode {
  uint8_t hostOwn0[4];
  HostString name;
  uint8_t hostOwn16[8];
  struct ProjectNode* firstChild;
  uint8_t hostOwn28[8];
  struct ProjectNode* nextSibling;
  AttributeRecord attributes; /* the ring's sentinel */
} ProjectNode;

/*
 * The record given to Setup. Every string but InterfaceName must hold text,
 * and projectRoot must not be null, or Setup refuses.
 */
typedef struct MakeSettings {
  HostString compilerPath;    /* FileType 1 */
  HostString altCompilerPath; /* FileType 3 */
  HostString assemblerPath;   /* FileType 2 */
  HostString linkerPath;      /* the project root */
  HostString projectDir;      /* working directory of every tool */
  HostString extraDir;        /* kept, read by nothing else */
  HostString toolDir;         /* put at the front of the tools' search path */
  HostString interfaceName;   /* a registered MakeInterface to make current */
  const ProjectNode* projectRoot;
} MakeSettings;

/*
 * Entry points the library writes into a MakeInterface. No entry lets an
 * exception out or ends the process.
 *
 * Setup: takes the settings; 1, or 0 for a null root or a string without
 * text (taking only what came before it). It puts toolDir first on the
 * process's search path ("Path", or PATH on POSIX).
 *
 * IsOutOfDate: 1 when a File (FileType 1, 2 or 3) must be compiled: its
 * object (the configuration's directory, then "Output") is missing, or a
 * file it depends on is newer (its source, what the source includes as the
 * compiler would find it, what the compiler's dependency file lists when
 * the command asks the compiler for one); 1 for the project root; 0
 * otherwise and for a null argument. A file that cannot be opened is
 * reported once on the standard error stream (see
 * OrlixExtension.setMessageHook); the library writes nothing else there.
 *   Includes are followed as the compiler reads them: conditionals are
 * evaluated with the command's -D, -U, -include and -imacros and with the
 * compiler's predefined macros, and an include under a branch known not to
 * be taken is neither followed nor reported. The command is the one that
 * last compiled the File, as PrepareCommand (or the hook with a context)
 * returned it; before the library has compiled a File, a macro that
 * neither the compiler, the composed command nor a file has defined (a
 * header's include guard aside) may be the host's: every branch it decides
 * is followed, and a header found nowhere there is not reported. To learn a gcc-like
 * compiler's predefined macros, the library runs it once per compiler and
 * option set ("-dM -E" on an empty input, in ProjectDir); that run is no
 * build step: no hook is called for it, it runs windowless with empty
 * input, and it is bounded in time (5 s) and output (1 MiB). A compiler
 * that cannot be asked gives none, and what they would decide counts as
 * not known: every branch it decides is followed.
 *   After a compile of a File succeeded (through BuildAll or CompileFile),
 * the library records what its object was built from: every file the scan
 * reached, with its identity, and every place a header was looked for in
 * vain; an object found current is recorded so too. While the library is
 * loaded (and across runs where the host keeps the cache, see
 * OrlixExtension.saveCache), an object whose recorded input has another
 * identity (an older copy put back, a file renamed onto it), is gone, or is
 * now shadowed by a new header, is out of date, whatever the times say; so
 * is an object that is not the one its record was made for (device, file
 * number, size and modification time), whose record then vouches for
 * nothing: a record is made of the object as the compile's ReportOutput
 * left it.
 * Without a record, a search directory that comes before where a header
 * was found, changed after the object was made, makes it out of date too.
 *
 * CompileFile: runs the File's compiler, from inside the configuration's
 * directory (ProjectDir's parent, then the configuration's name), whether
 * the File is out of date or not; 1, or 0 for a File whose FileType is
 * neither 1 nor 3, a null argument, and before Setup. Like BuildAll it
 * clears the abort flag first: an Abort from before the call stops nothing
 * of it, one while the host prepares the command ends the tool as it
 * starts. A failed or ended tool's object is removed as for BuildAll.
 *
 * BuildAll: hands every File of "Files" to PrepareCommand in document
 * order, runs those out of date (all, when rebuildAll is nonzero), then the
 * link; 1, or 0 for a null configuration, before Setup, and when memory ran
 * out. Tools that failed are told to the host through ReportOutput only;
 * what such a tool changed of its output is removed first (see
 * OrlixExtension.setRemoveFailedOutputs, on by default).
 *
 * Abort: ends the running tools and everything they started, and makes
 * BuildAll stop before its next File and skip the link; nonzero when a
 * running tool was ended. It never waits.
 */
typedef int32_t(ORLIXMAKE_CALL* OrlixSetupFn)(const MakeSettings* settings);
typedef int32_t(ORLIXMAKE_CALL* OrlixIsOutOfDateFn)(const char* configurationName,
                                                    const ProjectNode* node);
typedef int32_t(ORLIXMAKE_CALL* OrlixCompileFileFn)(const char* configurationName,
                                                    const ProjectNode* fileNode);
typedef int32_t(ORLIXMAKE_CALL* OrlixBuildAllFn)(const char* configurationName, int32_t rebuildAll);
typedef int32_t(ORLIXMAKE_CALL* OrlixAbortFn)(void);

/*
 * Hooks the host writes into a MakeInterface before the first build.
 *
 * PrepareCommand sees every composed command before it runs (execute 1) or
 * instead of running (execute 0), and returns the command to use: the record
 * it was given, one of its own, or an empty one. It never returns null; the
 * library copies the answer at once.
 *
 * ReportOutput receives the output, its length, the process id and the exit
 * code of every tool that ran; output is valid only during the call. A tool
 * that did not start has process id 0 and the system's error number as its
 * exit code; a terminated one a nonzero exit code.
 */
typedef HostString*(ORLIXMAKE_CALL* OrlixPrepareCommandFn)(HostString* command,
                                                           const char* configurationName,
                                                           const ProjectNode* node,
                                                           int32_t execute);
typedef void(ORLIXMAKE_CALL* OrlixReportOutputFn)(const char* output, int32_t length,
                                                  uint32_t processId, uint32_t exitCode);

/* The host's interface record. The library reads nothing beyond reportOutput. */
typedef struct MakeInterface {
  HostString name;
  uint8_t hostOwn12[8];
  int32_t ready; /* set to 1 by Setup in the record it makes current */
  OrlixSetupFn setup;
  OrlixIsOutOfDateFn isOutOfDate;
  OrlixCompileFileFn compileFile;
  OrlixBuildAllFn buildAll;
  OrlixAbortFn abort;
  uint8_t hostOwn44[4];
  OrlixPrepareCommandFn prepareCommand;
  OrlixReportOutputFn reportOutput;
} MakeInterface;

/* The version of the records and entries declared here. A library of a
 * later version keeps every record and entry of an earlier one. */
#define ORLIXMAKE_ABI_VERSION 2

/*
 * Why the library decided as it did about a File (OrlixExtension.explain).
 * Times are in nanoseconds since 1970-01-01 UTC. path is the library's, valid
 * until the next call of explain or the next build.
 */
typedef struct OrlixReason {
  int32_t kind;   /* ORLIXMAKE_REASON_* */
  int32_t origin; /* for NEWER, GONE, REPLACED, SHADOWED: ORLIXMAKE_ORIGIN_* */
  /* for NEWER, REPLACED, SHADOWED, OBJECT_CHANGED: path's modification time */
  int64_t fileTime;
  /* for CURRENT, NEWER, GONE, REPLACED, SHADOWED, OBJECT_CHANGED: the object's */
  int64_t objectTime;
  /* for NEWER, GONE, REPLACED, SHADOWED, OBJECT_CHANGED: the file; else "" */
  const char* path;
} OrlixReason;

#define ORLIXMAKE_REASON_CURRENT 0           /* nothing is newer than the object */
#define ORLIXMAKE_REASON_OBJECT_MISSING 1    /* there is no object */
#define ORLIXMAKE_REASON_OBJECT_UNREADABLE 2 /* the object exists but is no file */
#define ORLIXMAKE_REASON_NEWER 3             /* path is newer than the object */
/* the dependency file lists path, or the object was built from it, and it is gone */
#define ORLIXMAKE_REASON_GONE 4
#define ORLIXMAKE_REASON_LINK 5         /* the project root: the link always runs */
#define ORLIXMAKE_REASON_NOT_COMPILED 6 /* no File of a compiled type */
/* Version 2 on: an Abort came; the answer (1) means nothing. */
#define ORLIXMAKE_REASON_ABORTED 7
/* path, which the object was built from, has another identity now (device,
 * file number, size or modification time), though it is not newer: an
 * older copy was put back, or another file renamed onto it */
#define ORLIXMAKE_REASON_REPLACED 8
/* a header may now shadow another, or no longer: path is a search directory
 * that changed after the object was made, or a file now where the object's
 * compile looked for a header and found none */
#define ORLIXMAKE_REASON_SHADOWED 9
/* Version 2 on: the object is what a failed or ended tool left, which the
 * library could not remove (see OrlixExtension.setRemoveFailedOutputs);
 * path is the object. */
#define ORLIXMAKE_REASON_UNTRUSTED 10
/* Added after library 1.1.0: the object is not the one the library's record
 * of its build was made for (another build made it since, whose record was
 * lost or replaced by an older one that the host loaded, or it was changed
 * or copied over): the record tells nothing of what it was built from.
 * path is the object, fileTime its modification time. */
#define ORLIXMAKE_REASON_OBJECT_CHANGED 11
/* Added after library 1.1.0: a rebuild (BuildAll's rebuildAll, or a project's in buildProjects): every
 * File runs, whatever its files say; the judge hears it for each File */
#define ORLIXMAKE_REASON_REBUILD 12

#define ORLIXMAKE_ORIGIN_SOURCE 0          /* the File's own source */
#define ORLIXMAKE_ORIGIN_BESIDE_INCLUDER 1 /* found in the directory of its includer */
#define ORLIXMAKE_ORIGIN_SEARCH_PATH 2     /* found through the command's -I, -iquote, ... */
#define ORLIXMAKE_ORIGIN_DEPENDENCY_FILE 3 /* listed by the compiler's dependency file */
#define ORLIXMAKE_ORIGIN_RECORDED 4        /* one of the inputs recorded for the object */

/*
 * What the library has to say beyond its answers, while it decides: kind is
 * one of ORLIXMAKE_MESSAGE_*. file and other are valid during the call only.
 */
/* A quoted include found nowhere: file is where it was looked for beside its
 * includer, other the includer. */
#define ORLIXMAKE_MESSAGE_MISSING 1
/* file, of the include tree, exists but cannot be read (a FIFO, a device, no
 * permission); other is its includer. */
#define ORLIXMAKE_MESSAGE_UNREADABLE 2
/* An include through a macro that cannot be followed: file is the includer,
 * number the line, other the text. */
#define ORLIXMAKE_MESSAGE_MACRO 3
/* file's time lies number seconds ahead of the present. */
#define ORLIXMAKE_MESSAGE_FUTURE 4
/* Version 2 on: file, the output of a tool that failed or was ended, could
 * not be removed; number is the system's error (errno, or GetLastError on
 * Windows). The decision answers 1 for it while it stays as it is. */
#define ORLIXMAKE_MESSAGE_NOT_REMOVED 5
typedef void(ORLIXMAKE_CALL* OrlixMessageFn)(int32_t kind, const char* file, const char* other,
                                             int32_t number);
/* The same, with the context the host gave with the hook. */
typedef void(ORLIXMAKE_CALL* OrlixContextMessageFn)(void* context, int32_t kind, const char* file,
                                                    const char* other, int32_t number);

/*
 * What the library knows of a step once it has decided about it, for
 * OrlixHostHooks.judge. Every pointer is valid during the call only.
 */
typedef struct OrlixStepFacts {
  const char* composed; /* the command the library composed for the step */
  /* A File: its object, as the decision names it (relative paths against
   * the directory the build resolves against; in a buildProjects run, with
   * the project's directory in front, named from the current directory);
   * the link: "". */
  const char* output;
  /* A File: why the library answered so (ORLIXMAKE_REASON_REBUILD on a
   * rebuild); null for the link. */
  const OrlixReason* reason;
  int32_t outputExists; /* 1 when output is a regular file; then its identity follows */
  /* The library's own answer. A File: what IsOutOfDate answers (1 on a
   * rebuild); the link: 1 when some File of this build runs, and on a
   * rebuild. */
  int32_t outOfDate;
  int32_t reserved; /* 0 */
  uint64_t outputSize;
  int64_t outputModified; /* nanoseconds since 1970-01-01 UTC */
  uint64_t outputDevice;  /* the volume's serial number on Windows */
  uint64_t outputFile;    /* the inode; the file index on Windows */
} OrlixStepFacts;

/*
 * The host's hooks with a context, for one record (OrlixExtension.
 * setHostHooks). Once set, every build through that record calls these in
 * place of its PrepareCommand and ReportOutput, on the same terms, with
 * context first; ReportOutput also gets the node whose tool it reports.
 */
typedef HostString*(ORLIXMAKE_CALL* OrlixContextPrepareFn)(void* context, HostString* command,
                                                           const char* configurationName,
                                                           const ProjectNode* node,
                                                           int32_t execute);
typedef void(ORLIXMAKE_CALL* OrlixContextReportFn)(void* context, const ProjectNode* node,
                                                   const char* output, int32_t length,
                                                   uint32_t processId, uint32_t exitCode);
/*
 * The host's own say about a step, given what the library decided: nonzero
 * when the step must run whatever the files' times say (the host's record
 * of the output does not vouch for it), 0 to leave the library's answer.
 */
typedef int32_t(ORLIXMAKE_CALL* OrlixJudgeFn)(void* context, const ProjectNode* node,
                                              const OrlixStepFacts* facts);

typedef struct OrlixHostHooks {
  uint32_t size; /* sizeof(OrlixHostHooks), as the host's abi.h has it */
  void* context; /* handed to every hook */
  OrlixContextPrepareFn prepareCommand;
  OrlixContextReportFn reportOutput;
  /*
   * May be null. With it, BuildAll decides every File first, in the walk's
   * order, and calls judge after each decision: the File runs when the
   * library's answer or judge's is nonzero. Then it calls judge for the
   * project root (facts.outOfDate: some File runs); the link runs when
   * either is nonzero, and is handed on with execute 0 otherwise. All of
   * this comes before the first PrepareCommand, so the host knows every
   * step's execute flag before any tool starts; the steps are then handed on
   * as without judge. Without judge, each File is decided when the walk
   * reaches it, and the link always runs.
   */
  OrlixJudgeFn judge;
  /*
   * Bit (1 << FileType) set: the host's final command of a File of that
   * type makes its compiler write a dependency file beside the object (the
   * object's suffix replaced by ".d", as gcc -MMD names it), which the
   * decision then reads. Otherwise the decision reads a dependency file only
   * when the composed command asks for one (-MD, -MMD, -MF FILE,
   * -Wp,-MD,FILE), so that a file left over from another build is never
   * taken for this one's.
   */
  int32_t dependencyFileTypes;
} OrlixHostHooks;

/*
 * How the last BuildAll, CompileFile or buildProjects ended
 * (OrlixExtension.lastOutcome). Counts are of that call's tools, across
 * every project of a buildProjects.
 */
typedef struct OrlixOutcome {
  int32_t state;  /* ORLIXMAKE_OUTCOME_* */
  int32_t ran;    /* tools started, failed starts included */
  int32_t failed; /* tools that failed (see setBuildOptions' failureLimit) */
  int32_t linked; /* links that ran and exited 0 */
} OrlixOutcome;

#define ORLIXMAKE_OUTCOME_NONE 0 /* no build has run yet */
/* every step was handed on, the link included; for buildProjects, every
 * step but the links that failed projects held back */
#define ORLIXMAKE_OUTCOME_FINISHED 1
#define ORLIXMAKE_OUTCOME_STOPPED 2 /* the failure limit stopped it; the link was skipped */
/* Abort stopped it; the link was skipped. For CompileFile: its tool was
 * ended, or never started. */
#define ORLIXMAKE_OUTCOME_ABORTED 3
/* The call could not be carried out (a null argument, before Setup, memory
 * ran out): BuildAll, CompileFile or buildProjects answered 0. */
#define ORLIXMAKE_OUTCOME_UNFINISHED 4

/*
 * One project of a build of several (OrlixExtension.buildProjects).
 */
typedef struct OrlixProjectBuild {
  /* A record that OrlixMakeEntry filled and that a Setup made current:
   * the settings and the document of the last Setup that made it current,
   * and its hooks (its plain ones, or those setHostHooks set for it),
   * serve this project. Its tools run in that Setup's ProjectDir. */
  MakeInterface* record;
  const char* configurationName;
  int32_t rebuildAll; /* nonzero: every File of this project runs */
  int32_t dependencyCount;
  /* dependencyCount indices into the builds: the projects whose links
   * this project's link waits for (the libraries it links). May be null
   * when dependencyCount is 0. */
  const int32_t* dependencies;
  /* What the current directory is to this project's Files ("RelativePath",
   * "Output") and its configuration directory, as for BuildAll; absolute
   * (a relative one is taken from the current directory). Null: the
   * current directory. The library never changes the process's current
   * directory for it. */
  const char* directory;
} OrlixProjectBuild;

/* Entries of the extension record. */
typedef int32_t(ORLIXMAKE_CALL* OrlixSetBuildOptionsFn)(int32_t jobs, int32_t failureLimit);
typedef int32_t(ORLIXMAKE_CALL* OrlixSetSkipEmptyAnswersFn)(int32_t skip);
typedef int32_t(ORLIXMAKE_CALL* OrlixExplainFn)(const char* configurationName,
                                                const ProjectNode* node, OrlixReason* reason);
typedef int32_t(ORLIXMAKE_CALL* OrlixSetMessageHookFn)(OrlixMessageFn hook);
typedef const ProjectNode*(ORLIXMAKE_CALL* OrlixReportedNodeFn)(void);
typedef void(ORLIXMAKE_CALL* OrlixWriteFn)(void* context, const char* data, int32_t size);
typedef int32_t(ORLIXMAKE_CALL* OrlixSaveCacheFn)(OrlixWriteFn write, void* context);
typedef int32_t(ORLIXMAKE_CALL* OrlixLoadCacheFn)(const char* data, int32_t size);
typedef int32_t(ORLIXMAKE_CALL* OrlixSetContextMessageHookFn)(OrlixContextMessageFn hook,
                                                              void* context);
typedef int32_t(ORLIXMAKE_CALL* OrlixSetHostHooksFn)(MakeInterface* record,
                                                     const OrlixHostHooks* hooks);
typedef int32_t(ORLIXMAKE_CALL* OrlixLastOutcomeFn)(OrlixOutcome* outcome);
typedef int32_t(ORLIXMAKE_CALL* OrlixSetRemoveFailedOutputsFn)(int32_t remove);
typedef int32_t(ORLIXMAKE_CALL* OrlixBuildProjectsFn)(const OrlixProjectBuild* builds,
                                                      int32_t count);
typedef int32_t(ORLIXMAKE_CALL* OrlixSetJobServerFn)(const char* auth);
typedef int32_t(ORLIXMAKE_CALL* OrlixLoadCacheInPlaceFn)(const char* data, int64_t size);

/* Version 2 on, OrlixExtension.magic holds this, at an offset that stays. */
#define ORLIXMAKE_EXTENSION_MAGIC 0x584C524Fu

/*
 * What the library offers beyond MakeInterface, asked for by hosts that know
 * of it: OrlixMakeEntry returns it for every record. A host that never uses
 * it sees the plain interface's behaviour, but where its original contract
 * had faults (docs/hosts.md lists each).
 *
 * The record is the library's, static and read-only; the host never writes
 * or frees it. Later versions add entries at its end only: before reading a
 * field, a host checks that size covers it (ORLIXMAKE_OFFERS), so that an
 * older library is never read past its end.
 *
 * A host finds the record through OrlixExtensionOf (below), which refuses
 * what a library without this record returns: null, or the host's own
 * record back (the natural answer of a library of the plain interface,
 * whose first bytes would be read as size and version). A library that
 * returns some other pointer cannot be told apart safely.
 *
 * The failure limit, Abort and what BuildAll answers: a tool counts as
 * failed when it ended with a nonzero exit code, which includes a tool that
 * could not start (process id 0, the system's error number), one that was
 * still running when the wait after its output ran out (259), and one that
 * Abort or the end of the build ended. BuildAll answers 1 after an Abort
 * and after the failure limit stopped it, as after a whole build: a host
 * learns which it was from lastOutcome.
 */
typedef struct OrlixExtension {
  uint32_t size;    /* bytes of the record that the library fills */
  uint32_t version; /* the library's ORLIXMAKE_ABI_VERSION */
  /*
   * Sets the options of every later BuildAll and buildProjects, for every
   * interface; returns 1, or 0 (changing nothing) for a jobs below 1 or a
   * failureLimit below 0.
   * jobs: how many tools run at once. 1, the default, is the plain
   * interface's build. With more, decisions and every hook stay on the
   * thread of the BuildAll call and in the walk's order: PrepareCommand in
   * walk order, each ReportOutput when its tool has ended (so reports may
   * come in another order, each after its own PrepareCommand), the link
   * after every compile has ended. The library caps jobs at what it can
   * run side by side (256 on POSIX, 32 on Windows).
   * failureLimit: after how many failed tools (a nonzero exit code) the
   * build stops: no new tool starts, running ones finish and are reported,
   * the link is skipped. 0, the default, never stops.
   */
  OrlixSetBuildOptionsFn setBuildOptions;
  /*
   * skip nonzero: from here on, a PrepareCommand answer without text for a
   * step that was to run (execute 1) skips it: nothing runs, ReportOutput is
   * not called. 0, the default: such an answer is a failed start, reported.
   * Returns 1.
   */
  OrlixSetSkipEmptyAnswersFn setSkipEmptyAnswers;
  /*
   * The answer IsOutOfDate gives for node, with the reason in *reason (when
   * reason is not null). Called from a hook during BuildAll, it answers from
   * that build's view of the files; otherwise it looks at them afresh.
   */
  OrlixExplainFn explain;
  /*
   * hook not null: from here on every message goes to hook, on the thread
   * of the call that decides, and nothing to the standard error stream.
   * Null, the default: MISSING and UNREADABLE write the plain interface's
   * message to the standard error stream; MACRO and FUTURE go nowhere, so
   * that a library inside an IDE's process keeps off its streams. Each
   * message comes once per build (or per IsOutOfDate call outside a
   * build). Returns 1.
   */
  OrlixSetMessageHookFn setMessageHook;
  /* The library's own version, as text ("1.0.0"). */
  const char* libraryVersion;
  /*
   * Called from ReportOutput: the File (the project root for the link) whose
   * tool the report is of, which tells reports apart when several tools run
   * at once. Null outside ReportOutput.
   */
  OrlixReportedNodeFn reportedNode;
  /*
   * The library keeps what it read of each file (its include directives,
   * a dependency file's list) while the file keeps its identity, for as long
   * as it is loaded. saveCache hands that to write(context, ...) as bytes, in
   * one or more pieces, so that a host can keep it for its next run (the
   * library writes no file), and returns 1; when nothing was added since the
   * last save or load, it returns 0 without calling write.
   */
  OrlixSaveCacheFn saveCache;
  /*
   * Takes bytes that saveCache gave, in this run or an earlier one, into the
   * cache, copying them. Each entry counts only while its file keeps the
   * identity it had, so stale or foreign bytes cost at most a read. Returns
   * 1, or 0 for bytes that are no such cache (see loadCacheInPlace), and
   * during a build.
   */
  OrlixLoadCacheFn loadCache;

  /* Version 2 on. */
  uint32_t magic; /* ORLIXMAKE_EXTENSION_MAGIC */
  /*
   * As setMessageHook, with context handed to every call of hook; replaces
   * a hook set either way. Null: back to the standard error stream.
   * Returns 1.
   */
  OrlixSetContextMessageHookFn setContextMessageHook;
  /*
   * Copies hooks for record (one that OrlixMakeEntry filled), to be called
   * in place of its PrepareCommand and ReportOutput; null hooks, or hooks
   * whose prepareCommand or reportOutput is null, go back to the plain
   * ones. The copy holds size bytes at most: a host built against an older
   * abi.h sets fewer fields, the rest stay null. Returns 1, or 0 for a null
   * record.
   */
  OrlixSetHostHooksFn setHostHooks;
  /*
   * How the last BuildAll, CompileFile or buildProjects ended, through any
   * record, into *outcome. Returns 1, or 0 for a null outcome.
   */
  OrlixLastOutcomeFn lastOutcome;
  /*
   * remove nonzero, the default: when a tool ends with a nonzero exit code,
   * or the library ends it (Abort, the wait that ran out, the end of a
   * build with the tool still running), the library removes its step's
   * output if the tool changed it during the run (the file's identity
   * differs from the one taken just before the tool started, or the file
   * was not there then), and leaves it alone otherwise, so that no later
   * build takes a half-written output for a current one. A File's output is
   * its object as IsOutOfDate names it; the link's, the file its final
   * command writes (-o FILE, or an ar archive). The removal comes before
   * that step's ReportOutput, and for a tool that outlived its wait once the
   * build has ended it. This is the one file the library ever removes, and
   * only a regular file. When removal fails (the file is open elsewhere on
   * Windows, a read-only directory), the library keeps the file's identity
   * while it is loaded, answers 1 (ORLIXMAKE_REASON_UNTRUSTED) for it while
   * it keeps that identity, and tells the message hook
   * (ORLIXMAKE_MESSAGE_NOT_REMOVED).
   * remove 0: no output is removed or distrusted, for a host that removes
   * them itself, so that the two never race. Returns 1.
   */
  OrlixSetRemoveFailedOutputsFn setRemoveFailedOutputs;

  /* Added after library 1.1.0: ORLIXMAKE_OFFERS tells. */
  /*
   * Builds count projects in one run, each as BuildAll builds one, through
   * one pool of setBuildOptions' jobs (and the jobserver's tokens, see
   * setJobServer):
   *  1. Every File of every project is decided first, in the builds' order
   *     and each project in the walk's order, with its record's judge where
   *     it has one; then every link, each after the links of the projects
   *     it depends on (in the builds' order otherwise). With a judge, a
   *     link's facts.outOfDate is also 1 when the link of a project it
   *     depends on runs; without one, the link runs, as for BuildAll. All of
   *     this comes before the first PrepareCommand.
   *  2. Then the compiles are handed on, in the builds' order and each
   *     project in the walk's order, up-to-date ones with execute 0, as
   *     slots free up. A project's link is handed on (before any compile
   *     that waits for a slot) once all its own compiles have ended and the
   *     links of the projects it depends on have ended with exit code 0 or
   *     were handed on with execute 0 (or without a command). While a link
   *     waits, the compiles of every project go on.
   *  3. A project with a failed tool, or whose link was held back, holds
   *     back the links of the projects that depend on it: those are not
   *     handed on at all (PrepareCommand never sees them), and hold back
   *     their dependents' in turn; everything else goes on. The failure
   *     limit counts failed tools across all projects: once reached,
   *     nothing new starts anywhere and no further link is handed on;
   *     running tools finish and are reported. Abort stops everything, as
   *     it stops BuildAll.
   * Every hook is called on the calling thread; each project's are its
   * record's, and reportedNode tells the node (a File, or a project's root
   * for its link) of each report. Decisions resolve each project's paths
   * against its directory; a file that several projects reach (a shared
   * header, a library) is looked at once per run. lastOutcome counts
   * across the run. From a hook, use the judge's facts rather than
   * explain, which answers for the current record's settings.
   * Returns 1; 0, having run nothing and called no hook, for null builds,
   * a count below 1, a null record or configurationName, one project
   * listed twice (the same record, configurationName and directory, whose
   * tools would write the same files at once; a directory is the one the
   * system finds, however it is spelt: relative or absolute, with a
   * separator after it or not, through a link, or null for the current
   * directory), a dependency index out of
   * range (or null dependencies with a positive count), a dependency cycle
   * (a project that depends on itself included), and a record that no
   * Setup made current; 0 when memory runs out (what runs is ended).
   * BuildAll is unchanged by it: one project per BuildAll.
   */
  OrlixBuildProjectsFn buildProjects;
  /*
   * Takes job slots from a jobserver, as make shares its slots with the
   * commands it runs. auth is what follows "--jobserver-auth=" (or make
   * 4.3's "--jobserver-fds=") in MAKEFLAGS:
   *   "R,W"        on POSIX, two inherited descriptors of one pipe, its
   *                read end and its write end;
   *   "fifo:PATH"  on POSIX, a named pipe, which the library opens itself;
   *   NAME         on Windows, the name of a semaphore.
   * From then on every BuildAll, CompileFile and buildProjects runs its
   * first tool without a token (the slot that the host itself holds), and
   * each tool beside it only with a token taken from the jobserver, never
   * more than setBuildOptions' jobs at once. A token goes back as soon as a
   * tool has ended (the build holds one token fewer than it runs tools),
   * and whatever is held goes back when a build ends or is aborted, and
   * when the library is unloaded. While a build waits for a token, it goes
   * on reading the output of its running tools, sees their ends, and sees
   * Abort. The library changes nothing of the host's descriptors (on Linux
   * it reads and writes the pipe through descriptions of its own, opened
   * through /proc/self/fd, in non-blocking mode, as make asks of its
   * clients) and no descriptor or handle of the jobserver reaches a tool.
   * A jobserver that fails during a build (its pipe unreadable) leaves the
   * build its one tool at a time.
   * Returns 1 when the jobserver is usable; 1 for null or "", which turn
   * the jobserver off; 0, using none from then on, for a descriptor that
   * is closed, is no pipe or is open the wrong way, two descriptors of
   * different pipes, a negative descriptor (make's jobserver turned off),
   * a fifo that is missing or is no fifo, a semaphore that cannot be
   * opened, and text of another form. Called from a hook during a build:
   * 0, changing nothing.
   */
  OrlixSetJobServerFn setJobServer;
  /*
   * As loadCache, without the copy: for a host that maps the file it keeps
   * the cache in (mmap, or a file mapping on Windows). The bytes are what
   * saveCache gave, unchanged: position-independent, they may stand at any
   * 8-byte-aligned offset of a larger mapped file (bytes that are not
   * 8-byte-aligned are copied, as loadCache does). The library reads them
   * where they lie, never past size, and turns none of them into objects of
   * its own until a decision needs one, so that a no-op in a fresh process
   * costs little more than looking at each file once. It opens no file and
   * writes nothing into them.
   *   When the library's cache holds nothing yet (no earlier load, no
   * build), it keeps pointing into the bytes: the host keeps them mapped,
   * readable and unchanged until the next loadCache or loadCacheInPlace
   * call, or until the library is unloaded. The library checks them once,
   * here, and trusts them after: a mapping of a file that another process
   * may cut short or write into keeps no such promise (the library's reads
   * would fault, or find what its checks never saw). A host that cannot
   * keep others from its file reads the file into memory of its own and
   * hands over that (orlixmake does). Otherwise it takes each of
   * their entries into its own cache before it returns, as loadCache does,
   * and keeps no pointer into them.
   *   Returns 1; 0 for bytes that are no such cache (cut short, changed
   * after saveCache wrote them, from another version, word size, byte order
   * or system), changing nothing: the next decision looks at every file, and
   * the next saveCache hands over a whole cache. 0 also during a build (from
   * a hook), and for a null data or a negative size.
   */
  OrlixLoadCacheInPlaceFn loadCacheInPlace;
} OrlixExtension;

/* Whether extension is there and its size covers field. */
#define ORLIXMAKE_OFFERS(extension, field) \
  ((extension) != NULL &&                  \
   (extension)->size >= offsetof(OrlixExtension, field) + sizeof((extension)->field))

/*
 * Fills the five entry slots of record, makes it the current interface and
 * files it under its name. Returns the library's extension record; null for
 * a null record, and when memory ran out while filing the record (it is
 * filled and current, but cannot be found by name).
 */
ORLIXMAKE_EXPORT void* ORLIXMAKE_CALL OrlixMakeEntry(MakeInterface* record);
typedef void*(ORLIXMAKE_CALL* OrlixMakeEntryFn)(MakeInterface* record);

/*
 * The extension record in what OrlixMakeEntry returned for record, or null
 * when it is none this header can trust (see OrlixExtension): the host then
 * uses the plain interface alone.
 */
static inline const OrlixExtension* OrlixExtensionOf(const void* result,
                                                     const MakeInterface* record) {
  const OrlixExtension* extension = (const OrlixExtension*)result;
  if (extension == NULL || result == (const void*)record) return NULL;
  if (!ORLIXMAKE_OFFERS(extension, magic) || extension->magic != ORLIXMAKE_EXTENSION_MAGIC)
    return NULL;
  return extension;
}

#ifdef __cplusplus
}
#endif

#if UINTPTR_MAX == 0xFFFFFFFFu
#ifdef __cplusplus
#define ORLIXMAKE_ASSERT_OFFSET(type, field, offset) \
  static_assert(offsetof(type, field) == (offset), #type "." #field)
#else
#define ORLIXMAKE_ASSERT_OFFSET(type, field, offset) \
  _Static_assert(offsetof(type, field) == (offset), #type "." #field)
#endif
ORLIXMAKE_ASSERT_OFFSET(HostString, text, 0);
ORLIXMAKE_ASSERT_OFFSET(HostString, allocated, 4);
ORLIXMAKE_ASSERT_OFFSET(HostString, length, 8);
ORLIXMAKE_ASSERT_OFFSET(AttributeRecord, name, 0);
ORLIXMAKE_ASSERT_OFFSET(AttributeRecord, value, 12);
ORLIXMAKE_ASSERT_OFFSET(AttributeRecord, hostOwn24, 24);
ORLIXMAKE_ASSERT_OFFSET(AttributeRecord, next, 28);
ORLIXMAKE_ASSERT_OFFSET(ProjectNode, name, 4);
ORLIXMAKE_ASSERT_OFFSET(ProjectNode, firstChild, 24);
ORLIXMAKE_ASSERT_OFFSET(ProjectNode, nextSibling, 36);
ORLIXMAKE_ASSERT_OFFSET(ProjectNode, attributes, 40);
ORLIXMAKE_ASSERT_OFFSET(MakeSettings, compilerPath, 0);
ORLIXMAKE_ASSERT_OFFSET(MakeSettings, altCompilerPath, 12);
ORLIXMAKE_ASSERT_OFFSET(MakeSettings, assemblerPath, 24);
ORLIXMAKE_ASSERT_OFFSET(MakeSettings, linkerPath, 36);
ORLIXMAKE_ASSERT_OFFSET(MakeSettings, projectDir, 48);
ORLIXMAKE_ASSERT_OFFSET(MakeSettings, extraDir, 60);
ORLIXMAKE_ASSERT_OFFSET(MakeSettings, toolDir, 72);
ORLIXMAKE_ASSERT_OFFSET(MakeSettings, interfaceName, 84);
ORLIXMAKE_ASSERT_OFFSET(MakeSettings, projectRoot, 96);
ORLIXMAKE_ASSERT_OFFSET(MakeInterface, name, 0);
ORLIXMAKE_ASSERT_OFFSET(MakeInterface, hostOwn12, 12);
ORLIXMAKE_ASSERT_OFFSET(MakeInterface, ready, 20);
ORLIXMAKE_ASSERT_OFFSET(MakeInterface, setup, 24);
ORLIXMAKE_ASSERT_OFFSET(MakeInterface, isOutOfDate, 28);
ORLIXMAKE_ASSERT_OFFSET(MakeInterface, compileFile, 32);
ORLIXMAKE_ASSERT_OFFSET(MakeInterface, buildAll, 36);
ORLIXMAKE_ASSERT_OFFSET(MakeInterface, abort, 40);
ORLIXMAKE_ASSERT_OFFSET(MakeInterface, hostOwn44, 44);
ORLIXMAKE_ASSERT_OFFSET(MakeInterface, prepareCommand, 48);
ORLIXMAKE_ASSERT_OFFSET(MakeInterface, reportOutput, 52);
ORLIXMAKE_ASSERT_OFFSET(OrlixExtension, size, 0);
ORLIXMAKE_ASSERT_OFFSET(OrlixExtension, version, 4);
ORLIXMAKE_ASSERT_OFFSET(OrlixExtension, setBuildOptions, 8);
ORLIXMAKE_ASSERT_OFFSET(OrlixExtension, setSkipEmptyAnswers, 12);
ORLIXMAKE_ASSERT_OFFSET(OrlixExtension, explain, 16);
ORLIXMAKE_ASSERT_OFFSET(OrlixExtension, setMessageHook, 20);
ORLIXMAKE_ASSERT_OFFSET(OrlixExtension, libraryVersion, 24);
ORLIXMAKE_ASSERT_OFFSET(OrlixExtension, reportedNode, 28);
ORLIXMAKE_ASSERT_OFFSET(OrlixExtension, saveCache, 32);
ORLIXMAKE_ASSERT_OFFSET(OrlixExtension, loadCache, 36);
ORLIXMAKE_ASSERT_OFFSET(OrlixExtension, magic, 40);
ORLIXMAKE_ASSERT_OFFSET(OrlixExtension, setContextMessageHook, 44);
ORLIXMAKE_ASSERT_OFFSET(OrlixExtension, setHostHooks, 48);
ORLIXMAKE_ASSERT_OFFSET(OrlixExtension, lastOutcome, 52);
ORLIXMAKE_ASSERT_OFFSET(OrlixExtension, setRemoveFailedOutputs, 56);
ORLIXMAKE_ASSERT_OFFSET(OrlixExtension, buildProjects, 60);
ORLIXMAKE_ASSERT_OFFSET(OrlixExtension, setJobServer, 64);
ORLIXMAKE_ASSERT_OFFSET(OrlixExtension, loadCacheInPlace, 68);
ORLIXMAKE_ASSERT_OFFSET(OrlixProjectBuild, record, 0);
ORLIXMAKE_ASSERT_OFFSET(OrlixProjectBuild, configurationName, 4);
ORLIXMAKE_ASSERT_OFFSET(OrlixProjectBuild, rebuildAll, 8);
ORLIXMAKE_ASSERT_OFFSET(OrlixProjectBuild, dependencyCount, 12);
ORLIXMAKE_ASSERT_OFFSET(OrlixProjectBuild, dependencies, 16);
ORLIXMAKE_ASSERT_OFFSET(OrlixProjectBuild, directory, 20);
ORLIXMAKE_ASSERT_OFFSET(OrlixStepFacts, composed, 0);
ORLIXMAKE_ASSERT_OFFSET(OrlixStepFacts, output, 4);
ORLIXMAKE_ASSERT_OFFSET(OrlixStepFacts, reason, 8);
ORLIXMAKE_ASSERT_OFFSET(OrlixStepFacts, outputExists, 12);
ORLIXMAKE_ASSERT_OFFSET(OrlixStepFacts, outOfDate, 16);
ORLIXMAKE_ASSERT_OFFSET(OrlixStepFacts, outputSize, 24);
ORLIXMAKE_ASSERT_OFFSET(OrlixStepFacts, outputModified, 32);
ORLIXMAKE_ASSERT_OFFSET(OrlixStepFacts, outputDevice, 40);
ORLIXMAKE_ASSERT_OFFSET(OrlixStepFacts, outputFile, 48);
ORLIXMAKE_ASSERT_OFFSET(OrlixHostHooks, size, 0);
ORLIXMAKE_ASSERT_OFFSET(OrlixHostHooks, context, 4);
ORLIXMAKE_ASSERT_OFFSET(OrlixHostHooks, prepareCommand, 8);
ORLIXMAKE_ASSERT_OFFSET(OrlixHostHooks, reportOutput, 12);
ORLIXMAKE_ASSERT_OFFSET(OrlixHostHooks, judge, 16);
ORLIXMAKE_ASSERT_OFFSET(OrlixHostHooks, dependencyFileTypes, 20);
ORLIXMAKE_ASSERT_OFFSET(OrlixOutcome, state, 0);
ORLIXMAKE_ASSERT_OFFSET(OrlixOutcome, ran, 4);
ORLIXMAKE_ASSERT_OFFSET(OrlixOutcome, failed, 8);
ORLIXMAKE_ASSERT_OFFSET(OrlixOutcome, linked, 12);
ORLIXMAKE_ASSERT_OFFSET(OrlixReason, kind, 0);
ORLIXMAKE_ASSERT_OFFSET(OrlixReason, origin, 4);
ORLIXMAKE_ASSERT_OFFSET(OrlixReason, fileTime, 8);
ORLIXMAKE_ASSERT_OFFSET(OrlixReason, objectTime, 16);
ORLIXMAKE_ASSERT_OFFSET(OrlixReason, path, 24);
#ifdef __cplusplus
static_assert(sizeof(HostString) == 12, "HostString size");
static_assert(sizeof(AttributeRecord) == 32, "AttributeRecord size");
static_assert(sizeof(ProjectNode) == 72, "ProjectNode size");
static_assert(sizeof(MakeSettings) == 100, "MakeSettings size");
static_assert(sizeof(MakeInterface) == 56, "MakeInterface size");
static_assert(sizeof(OrlixExtension) == 72, "OrlixExtension size");
static_assert(sizeof(OrlixProjectBuild) == 24, "OrlixProjectBuild size");
static_assert(sizeof(OrlixStepFacts) == 56, "OrlixStepFacts size");
static_assert(sizeof(OrlixHostHooks) == 24, "OrlixHostHooks size");
static_assert(sizeof(OrlixOutcome) == 16, "OrlixOutcome size");
#endif
#undef ORLIXMAKE_ASSERT_OFFSET
#endif

#endif /* ORLIXMAKE_ABI_H */
