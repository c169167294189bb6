#pragma once

/*
 * libkesmo: client library of the archive server (stand-in).
 *
 * Addressing: every call takes a (host, port) pair.
 *   port > 0            host:port is asked directly;
 *   port == -1          host is a client id: the servers registered for it with
 *                       kesmoParseSrvListId are tried in list order;
 *   port == 0, host ""  the default list registered with kesmoParseSrvList.
 * A server that cannot be reached is passed over; a retrieval also moves on to the
 * next server when one answers that it does not hold the file.
 *
 * Time-outs are seconds for the whole exchange with one server; 0 or less waits for
 * ever.
 *
 * Results: each call returns its record's errorCode (kesmoSTAT_SUCCESS on success)
 * and fills the record, which it clears first. The message of a failure starts with
 * one of the kesmoLOG_* codes. Only kesmoGenSendCmd fills replyData; release those
 * texts with kesmoFreeStatus before the record is reused or dropped. Every other
 * call leaves replyData null, so their records need no freeing.
 *
 * Threads: all calls may be made from several threads at once, each with its own
 * record and parameter list. The registered server lists are process-wide.
 */

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define kesmoSTAT_SUCCESS 0
#define kesmoSTAT_ERR_ARGS 1         /* bad argument, unknown client id, unknown command */
#define kesmoSTAT_ERR_NO_SERVER 2    /* no server registered, or none reachable */
#define kesmoSTAT_ERR_TIMEOUT 3      /* the server did not answer in time */
#define kesmoSTAT_ERR_COMM 4         /* broken exchange, malformed answer */
#define kesmoSTAT_ERR_REFUSED 5      /* the server refused the request */
#define kesmoSTAT_ERR_UNAVAIL_FILE 6 /* no server holds the file */
#define kesmoSTAT_ERR_BAD_FILE 7     /* the server rejected the file's content or name */
#define kesmoSTAT_ERR_LOCAL_IO 8     /* a local file could not be read or written */
#define kesmoSTAT_ERR_SERVER 9       /* the server failed internally */

#define kesmoLOG_ARGS "KESMO_ER_ARGS"
#define kesmoLOG_NO_SERVER "KESMO_ER_NO_SERVER"
#define kesmoLOG_TIMEOUT "KESMO_ER_TIMEOUT"
#define kesmoLOG_COMM "KESMO_ER_COMM"
#define kesmoLOG_REFUSED "KESMO_ER_REFUSED"
#define kesmoLOG_UNAVAIL_FILE "KESMO_ER_UNAVAIL_FILE"
#define kesmoLOG_BAD_FILE "KESMO_ER_DAPI_BAD_FILE"
#define kesmoLOG_LOCAL_IO "KESMO_ER_LOCAL_IO"
#define kesmoLOG_SERVER "KESMO_ER_SERVER"

/* Command codes. */
#define kesmoCMD_ARCHIVE 0
#define kesmoCMD_RETRIEVE 13
#define kesmoCMD_STATUS 14
#define kesmoCMD_RESTORE 15

#define kesmoTEXT_LEN 128
#define kesmoMESSAGE_LEN 16384
#define kesmoREPLY_MAX 32
#define kesmoPAR_MAX 16
#define kesmoPAR_LEN 256 /* including the terminating NUL */

typedef struct {
  char date[kesmoTEXT_LEN];
  int errorCode;
  char hostId[kesmoTEXT_LEN];
  char message[kesmoMESSAGE_LEN];
  char status[kesmoTEXT_LEN];
  char state[kesmoTEXT_LEN];
  char subState[kesmoTEXT_LEN];
  char version[kesmoTEXT_LEN];
  /* Reply lines of kesmoGenSendCmd (malloc'd, null-terminated list); else all null. */
  char* replyData[kesmoREPLY_MAX];
} kesmoSTATUS;

typedef struct {
  char name[kesmoPAR_MAX][kesmoPAR_LEN];
  char value[kesmoPAR_MAX][kesmoPAR_LEN];
  int count;
} kesmoParList;

/* Server lists: "host:port,host:port,..." (blanks around entries ignored; an empty
 * text registers an empty list). 0 when registered, 1 when the text is malformed
 * (nothing is registered then). A later call replaces the list. */
int kesmoParseSrvList(const char* srvList);
int kesmoParseSrvListId(const char* clientId, const char* srvList);

/* Parameter lists. kesmoAddParAndVal: 0, or -1 when the list is full, a text is
 * null or does not fit (nothing is added then). */
void kesmoResetParArray(kesmoParList* list);
int kesmoAddParAndVal(kesmoParList* list, const char* name, const char* value);

/* Retrieval into a file. target: an existing directory, where the file is stored
 * under the server's name for it, or "dir/name" in an existing directory, stored as
 * that name. The path of the stored file is written to outName (at most
 * outNameSize - 1 characters); it stays "" when nothing was stored. The file
 * appears under its final name only once complete.
 * kesmoGenRetrieve2File takes cmd kesmoCMD_RETRIEVE and the parameters "file_id"
 * (required), "file_version" (absent or <= 0: the latest) and "disk_id" (absent:
 * any disk). kesmoRetrieve2File builds that list itself; processing and procParams
 * must be null or "" (the stand-in does no server-side processing). */
int kesmoGenRetrieve2File(const char* host, int port, float timeout, int cmd,
                          const kesmoParList* list, const char* target, char* outName,
                          size_t outNameSize, kesmoSTATUS* status);
int kesmoRetrieve2File(const char* host, int port, float timeout, const char* fileId,
                       int fileVersion, const char* processing, const char* procParams,
                       const char* target, char* outName, size_t outNameSize, kesmoSTATUS* status);

/* Hands the local file sourceFile to the archive as version fileVersion of fileId,
 * on the server's restore disk. */
int kesmoRestore(const char* host, int port, float timeout, const char* sourceFile,
                 const char* fileId, int fileVersion, kesmoSTATUS* status);

/* Archives a local file; its file id is the file name cut before ".fits" (or the
 * whole name, less a ".Z"). noVersioning 1: replaces the latest version (version 1
 * for a new file); 0: stored as a new version. wait is accepted and the call always
 * waits. */
int kesmoArchive(const char* host, int port, float timeout, const char* path, const char* mimeType,
                 int noVersioning, int wait, kesmoSTATUS* status);

/* Sends a local file with a command (kesmoCMD_ARCHIVE) and parameters, among them
 * "file_id", "file_version", "disk_id", "no_versioning" and "compression" =
 * "compress" (the server keeps the file compressed, its name ending in ".Z"). */
int kesmoGenSendData(const char* host, int port, int cmd, float timeout, const char* path,
                     const char* mimeType, const kesmoParList* list, kesmoSTATUS* status);

/* Sends a command without data. kesmoCMD_STATUS with "file_id" answers the reply
 * line "FileStatus ..." for a held file, else a failure naming kesmoLOG_UNAVAIL_FILE;
 * without "file_id" it answers "ServerStatus ...". Fills replyData. */
int kesmoGenSendCmd(const char* host, int port, float timeout, int cmd, const kesmoParList* list,
                    kesmoSTATUS* status);

/* Server status (state, version, host id) of the first reachable server. */
int kesmoStatus(const char* host, int port, float timeout, kesmoSTATUS* status);

/* Non-zero when the record reports success. */
int kesmoSuccess(const kesmoSTATUS* status);
/* Non-zero when the record's message names logCode. */
int kesmoLogCodeInStatus(const kesmoSTATUS* status, const char* logCode);
/* Releases the reply texts and nulls them. */
void kesmoFreeStatus(kesmoSTATUS* status);

/* Local time as "YYYY-MM-DDTHH:MM:SS" followed by "." and precision digits of the
 * second (none for precision 0; at most 6). The text lives in a buffer of the
 * calling thread until its next call. */
const char* kesmoGenIsoTime(int precision);

const char* kesmoVersion(void);

#ifdef __cplusplus
}
#endif
