// The media archive library: the media request tables of one database, reached on
// the caller's DB-Library connection. Every call returns 0 on success, one of the
// result codes below, or a negative status with its reason in amMsg.
#pragma once

#include <sybdb.h>

#include "amRecords.h"
#include "gelderEptr.h"
#include "gelderMsg.h"

// Result codes that are not failures.
constexpr int AM_UNIT_NONE = 1;
constexpr int AM_TYPE_NONE = 2;
constexpr int AM_STAGE_NONE = 3;
constexpr int AM_OPTIONS_NONE = 4;
constexpr int AM_MEDIA_NONE = 5;
constexpr int AM_FILE_NONE = 7;
constexpr int AM_DEVICE_NONE = 8;
constexpr int AM_STAGE_BOOKED = 10;

// The library's configured state (process-wide, filled by amInit).
struct LOCAL_AM {
  char* laArchDataStage;
  char* laBookingTable;
  bool laCursorOpen;
  char* laDatabase;
  DBPROCESS* laDbproc;
  char* laDeviceTable;
  char* laIngestScript;
  char* laLogFileDir;
  char* laLogicalTable;
  char* laMedActionsTable;
  char* laMedFilesTable;
  char* laMedOptionsTable;
  char* laMedStagesTable;
  char* laMedTypesTable;
  char* laMedUnitsTable;
  char* laMediaDataStage;
  char* laMediaTable;
  EPTR* laMediaScripts;  // AM_SCRIPT*
  char* laServer;        // null: the database wrapper's default
  char* laStatusTable;
  char* laUserDataStage;
};

// One media type's preparation script and configuration name.
struct AM_SCRIPT {
  char* amsMediaType;
  char* amsPrepScript;
  char* amsPrepConfig;
};

extern LOCAL_AM localAm;
extern bool amInitFlag;

extern char amMsg[MSG_SIZE];
extern const MSG amMsgs[];
extern const int amNumMsgs;
void amFormatMessage(int status, ...);

// Reads the configuration "libWemble"; amMsg then names it (message 9).
int amInit();
int amClose();

// Configured names (library-owned texts); a null argument skips that output.
int amDbInfoGet(char** server, char** database, char** mediaTable, char** unitsTable,
                char** filesTable, char** actionsTable);
int amDataStageGet(char** archStage, char** userStage, char** mediaStage);
// Copies the uncompressed-size script's path into script (4096 bytes).
int amIngestGet(char* script);
// type AM_ST_PREP: the media type's preparation script and configuration name.
int amScript(const char* mediaType, int type, char** script, char** configFile);

// AM_MG_MEDIA_REQUEST_ID (int id). AM_MEDIA_NONE when there is no such request.
int amGet(int mode, AM_MEDIA* media, DBPROCESS* db, ...);
// Updates the request's row (inserts it when missing).
int amPut(AM_MEDIA* media, DBPROCESS* db);

// The options of options->amoMediaRequestId for options->amoProcessName.
int amMediaOptionsGet(DBPROCESS* db, AM_MEDIA_OPTIONS* options);
// AM_TG_TYPE (type name). AM_TYPE_NONE when there is no such type.
int amMediaTypeGet(int mode, AM_MED_TYPE* type, DBPROCESS* db, const char* typeName);

// The action row of this process for request id (unit null: none named).
// amActionDelete removes only this process's row of that request, action and unit.
int amActionAdd(DBPROCESS* db, int id, const char* unit, const char* code);
int amActionDelete(DBPROCESS* db, int id, const char* unit, const char* code);

// Selections read their rows whole; AM_UG_NEXT serves them one by one, so rows may be
// written or deleted on the same connection in between. AM_UNIT_NONE: none or no more.
//   AM_UG_MEDIA_REQUEST_ID (int id)
//   AM_UG_MEDIA_REQUEST_ID_NAME (int id, const char* unit)
//   AM_UG_MEDIA_REQUEST_ID_LAST (int id, const char* unitNameFormat): the unit whose
//     name holds the greatest number under the format
//   AM_UG_STATUS_AFTER_NAME (int id, int status, const char* afterName, const char*):
//     units in status with a name after afterName ("" for all)
//   AM_UG_NEXT
int amUnitGet(int mode, AM_UNIT* unit, DBPROCESS* db, ...);
// Inserts the unit, or updates it by request id and name.
int amUnitPut(AM_UNIT* unit, DBPROCESS* db);
int amUnitDelete(AM_UNIT* unit, DBPROCESS* db);

// As amUnitGet, AM_FILE_NONE for none or no more:
//   AM_FG_QUEUEABLE (int id): registered files in no unit
//   AM_FG_MEDIA_REQUEST_ID (int id)
//   AM_FG_MEDIA_ID_FNAME (int id, const char* fileName)
//   AM_FG_MEDIA_UNIT_ID (int id, const char* unit; "" for no unit)
//   AM_FG_MEDIA_UNIT (const AM_UNIT* unit)
//   AM_FG_UNWRITTEN (int id): files not yet done
//   AM_FG_NEXT
int amFileGet(int mode, AM_FILE* file, DBPROCESS* db, ...);
// Inserts the file, or updates it by request id and file name.
int amFilePut(AM_FILE* file, DBPROCESS* db);
int amFileDelete(AM_FILE* file, DBPROCESS* db);
// AM_FU_MEDIA_Q_ROLLBACK: unit's files leave it; AM_FU_COMPLETE_USER: the request's
// files become done.
int amFileUpdate(int mode, DBPROCESS* db, int id, const char* unit);

// The text of status of table "media_files" or "media_units" into buffer (256 bytes).
int amStatusStr(DBPROCESS* db, char* buffer, const char* table, char status);

// AM_DG_TYPE (media type): the first device of that type. AM_DEVICE_NONE for none.
int amDeviceGet(int mode, AM_DEVICE* device, DBPROCESS* db, const char* mediaType);

// AM_SG_REQUEST_ID_NAME (int id, const char* unit): the unit's booking; AM_STAGE_NONE.
int amMSGet(int mode, AM_MSTAGE* stage, DBPROCESS* db, ...);
// Books stage->amsDirectory for its request and unit; AM_STAGE_BOOKED when another
// unit holds it.
int amMSBook(AM_MSTAGE* stage, DBPROCESS* db);
int amMSClear(AM_MSTAGE* stage, DBPROCESS* db);

// Counts (mediaUnitInfo): the answer through the last argument.
int amNumOnUnit(DBPROCESS* db, int id, const char* unit, int* number);
int amAmountOnUnit(DBPROCESS* db, int id, const char* unit, int* amount);
int amCleanedUp(DBPROCESS* db, int id, const char* unit, bool* cleanedUp);
int amNumCleanupable(DBPROCESS* db, int id, int* number);
int amNumCopiesWritten(DBPROCESS* db, int id, const char* unit, int* number);
int amNumWriteable(DBPROCESS* db, int id, int* number);
int amPrepared(DBPROCESS* db, int id, const char* unit, bool* prepared);
int amNumPreparable(DBPROCESS* db, int id, int* number);
int amNotifiable(DBPROCESS* db, int id, const char* requestType, bool* notifiable);
int amAmountQueueable(DBPROCESS* db, int id, float* amount);
int amAmountRetrievable(DBPROCESS* db, int id, float* amount);
