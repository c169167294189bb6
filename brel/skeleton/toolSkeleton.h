// The skeleton every media tool is built on: numbered messages printed to the run's
// log and the screen, the database connection under an application name, one
// instance per piece of work, the connection check, the signal handler, the start
// and end of a run, and what the tools working on one unit share (the connection,
// the request's data stages); the command line in toolCmdLine.h. toolSkeleton.cpp
// and toolCmdLine.cpp are compiled into each tool, which provides toolGlobals.h (its
// GLOBALS, derived from GLOBALS_COMMON) and defines toolDescription.
#pragma once

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <sybdb.h>

#include "gelderMsg.h"
#include "toolCmdLine.h"

// The login record's application-name field: 30 characters and the terminator.
constexpr int APP_NAME_SIZE = 31;

// Message types, a bit set.
constexpr int MSG_LOG = 1;
constexpr int MSG_SCREEN = 2;
constexpr int MSG_VERBOSE = 4;
constexpr int MSG_NO_NEWLINE = 8;

struct GLOBALS_COMMON {
  DBPROCESS* gDbProc1 = nullptr;
  FILE* gLogFp = nullptr;
  int gMediaId = -1;
  bool gRollback = false;
  bool gVerbose = false;
  bool gVersion = false;
};

// How a tool differs in the skeleton.
struct TOOL_DESCRIPTION {
  const char* tdName;     // names the log file "<name>.<media id>.log"
  const char* tdVersion;  // the short version text (message 1)
  const char* tdPrefix;
  const MSG* tdMsgs;
  int tdNumMsgs;
  int tdQuitStatus;
  int tdAmError;          // "AM library error."
  int tdDbError;          // the database wrapper's error
  int tdSybaseError;      // DB-Library's error
  int tdRunningError;     // "already running"
  int tdSystemCallError;  // after message -9999
  int tdMemoryError;
  int tdSignalMessage;  // "handling signal."
  int tdSignalStatus;   // exit status after a signal
};

// A single-instance check: at most `expected` connections named `name`.
struct UNIQUE_CHECK {
  const char* name;
  int expected;
};

// The tool's pending text.
extern char msg[MSG_SIZE];

void formatMessage(int status, ...);
void vformatMessage(int status, va_list args);
void printMessage(char* text, int type);

// Formats the tool's error status, appends a library's pending text and clears it,
// prints with type 3; returns status.
int reportLibraryError(int status, char* libraryText);
// Formats message status, prints it with type 3; returns status.
int reportMessage(int status);

int checkUnique(DBPROCESS* dbproc, const char* appString, int expected);
int checkDbProc(DBPROCESS** dbProc);
// "<shortName><media id>-" and eight letters of the CRC of "<database>.<id>.<name>".
int composeDbAppName(const char* shortName, const char* name, char* application);
// Eight letters 'A' + each 4 bits of crc, least significant first, and the terminator.
void crcLetters(unsigned int crc, char* letters);

int globalsInit();
void signalHandler(int signal);
// Routes SIGINT and SIGTERM to signalHandler, its message (tdSignalMessage) made now.
void installToolSignalHandler();
// For a tool whose work runs a child that it must stop and roll back (Tesbrin): SIGINT
// and SIGTERM only set *stop and kill the process *child names, when there is one,
// with SIGKILL; the tool reports and ends at its next check, so that no library call
// is cut in half. Interrupted calls are restarted.
void installDeferredSignalHandler(volatile sig_atomic_t* stop, volatile pid_t* child);
// Closes the run's log, when one is open, and makes log (or none) the run's log for
// the messages and the signal handler.
void setToolLog(FILE* log);
int cleanup();

// Start: message 1 with the version text pending, signal handlers, globalsInit.
int toolStart();
// Opens the run's log under logName for appending, for the messages and the signal
// handler, and writes message 1 with the short version to it; false, errno set, when
// it cannot be opened.
bool openToolLog(const char* logName);
// The run's log, "<name>.<media id>.log", or "<name>.<media id>.<unit>.log" for a
// tool that works on one unit, opened by openToolLog; when it cannot be opened, the
// system-error message naming it and the tool's "system call" status.
int openRunLog(const char* unitName = nullptr);
// db_init with appName, amInit when withAmInit, the connection, the single-instance
// checks, dbcanquery.
int connectTool(const char* appName, const UNIQUE_CHECK* checks, int numChecks, bool withAmInit);
// Initialisation up to the tool's own set-up: openRunLog, then connectTool with amInit.
int toolInit(const char* appName, const UNIQUE_CHECK* checks, int numChecks);
// For a tool that works on one unit of the request: amInit, the application name
// composed from shortName and the unit, db_init under it, the connection and the check
// that no other run has that name. application receives the name.
int openUnitConnection(const char* shortName, const char* unitName, char* application);
// The request's data stages: into retrieval the archive stage for requestType "ARCH",
// the user stage for "USER"; into media the media data stage. Another type is message
// typeError with the media id and "Invalid queue type", status typeError.
int requestDataStages(const char* requestType, int typeError, char* retrieval, size_t retrievalSize,
                      char* media, size_t mediaSize);
// Records the tool's action; cleanup deletes it (only when this run added it).
int recordAction(int mediaId, const char* unit, const char* code);
// One answer line from standard input, read in a buffer of limit bytes: its newlines
// removed, trimmed of blanks, at most size - 1 characters kept. False, the answer
// empty, at the end of input: a question asked again would never be answered.
bool readToolAnswer(char* answer, int size, int limit);
// The program's result for a run's status.
int toolExitStatus(int status);

// The volume tools without a media request (Calvoss, Pemdrik): their start, the end of
// their option reading, their close.
struct VOLUME_TOOL_OPTIONS {
  int versionMsg;  // "%s": the short version, then the long one after -V
  const char* longVersion;
  int usageMsg;
  int helpType;       // the print type of the usage text after a help option
  int usageErrorMsg;  // also the status of a usage error
  // Calvoss: a usage error is answered before -V and help, and -V ends the run at once.
  // Pemdrik: -V is printed whatever follows, help is answered despite a usage error.
  bool usageErrorFirst;
  bool versionEnds;
};
// Message versionMsg with the short version on the screen, the state reset, the
// signal handler.
void volumeToolStart(const VOLUME_TOOL_OPTIONS& options);
// After the options were read: the long version, the usage text or the usage error.
// 0 to go on, else the status to end with.
int volumeToolOptions(const VOLUME_TOOL_OPTIONS& options, bool usageError, bool help);
// Ends the database library's use when connected and closes the log.
void closeVolumeTool();
