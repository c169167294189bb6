// The library's configuration "libWemble", found by the configuration reader:
//   server <server>                       (optional; else the wrapper's default)
//   database <database>
//   table <logical name> <table>          (optional; logical names are the defaults)
//   stage arch|user|media <directory>
//   ingest <uncompressed-size script>
//   script <media type> <preparation script> <configuration name>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "am.h"
#include "gelderConfig.h"
#include "gelderStr.h"

// Holds the whole configuration. Its string fields are null or own a heap copy, since they are
// released with free.
LOCAL_AM localAm;
// True only after a complete amInit; the getters below refuse with -10 while it is false.
bool amInitFlag = false;

namespace {

// Ties a logical table name to the address of its field in localAm, so that defaults, overrides
// and release can all loop over one list.
struct TableSlot {
  const char* logical;
  char** field;
};

// The media tables are the packer's; their names are the defaults.
const TableSlot tableSlots[] = {
    {"media", &localAm.laMediaTable},
    {"media_files", &localAm.laMedFilesTable},
    {"media_units", &localAm.laMedUnitsTable},
    {"media_actions", &localAm.laMedActionsTable},
    {"mediaTypes", &localAm.laMedTypesTable},
    {"media_options", &localAm.laMedOptionsTable},
    {"media_stages", &localAm.laMedStagesTable},
    {"devices", &localAm.laDeviceTable},
    {"status_texts", &localAm.laStatusTable},
    {"device_bookings", &localAm.laBookingTable},
    {"logical_devices", &localAm.laLogicalTable},
};

// Copies before releasing the old value, so a failed allocation leaves the field as it was. A
// repeated entry simply overrides the earlier one.
bool replace(char** field, const char* value) {
  char* copy = strsav(value);
  if (!copy) return false;
  free(*field);
  *field = copy;
  return true;
}

// The entry functions share one convention: tokens[0] is the keyword and included in count, and
// the result is nonzero for an accepted line and 0 for a rejected one.
int serverEntry(int count, char** tokens) {
  return count == 2 && replace(&localAm.laServer, tokens[1]);
}

int databaseEntry(int count, char** tokens) {
  return count == 2 && replace(&localAm.laDatabase, tokens[1]);
}

int tableEntry(int count, char** tokens) {
  if (count != 3) return 0;
  for (const TableSlot& slot : tableSlots) {
    if (strcmp(slot.logical, tokens[1]) == 0) return replace(slot.field, tokens[2]);
  }
  // An unknown logical name rejects the line, so a misspelt table does not silently keep its
  // default.
  return 0;
}

int stageEntry(int count, char** tokens) {
  if (count != 3) return 0;
  if (strcmp(tokens[1], "arch") == 0) return replace(&localAm.laArchDataStage, tokens[2]);
  if (strcmp(tokens[1], "user") == 0) return replace(&localAm.laUserDataStage, tokens[2]);
  if (strcmp(tokens[1], "media") == 0) return replace(&localAm.laMediaDataStage, tokens[2]);
  return 0;
}

// The limit leaves room for the terminator in the 4096-byte buffer that amIngestGet fills: 4095
// characters pass, 4096 do not.
int ingestEntry(int count, char** tokens) {
  return count == 2 && strlen(tokens[1]) < 4096 && replace(&localAm.laIngestScript, tokens[1]);
}

int scriptEntry(int count, char** tokens) {
  if (count != 4) return 0;
  // Zeroed memory lets the failure branch free all three strings even when some were never
  // allocated.
  AM_SCRIPT* script = static_cast<AM_SCRIPT*>(calloc(1, sizeof(AM_SCRIPT)));
  if (!script) return 0;
  script->amsMediaType = strsav(tokens[1]);
  script->amsPrepScript = strsav(tokens[2]);
  script->amsPrepConfig = strsav(tokens[3]);
  // Insertion comes last in the condition, so only a complete entry reaches the list. Until it
  // succeeds, this function still owns the entry and must free it.
  if (!script->amsMediaType || !script->amsPrepScript || !script->amsPrepConfig ||
      eptr_insert(&localAm.laMediaScripts, script) != 0) {
    free(script->amsMediaType);
    free(script->amsPrepScript);
    free(script->amsPrepConfig);
    free(script);
    return 0;
  }
  return 1;
}

// Fields are set to null after release, which makes repeated calls harmless; amInit relies on this
// by calling it before anything is loaded.
void freeState() {
  for (char** field : {&localAm.laArchDataStage, &localAm.laDatabase, &localAm.laIngestScript,
                       &localAm.laLogFileDir, &localAm.laMediaDataStage, &localAm.laServer,
                       &localAm.laUserDataStage}) {
    free(*field);
    *field = nullptr;
  }
  for (const TableSlot& slot : tableSlots) {
    free(*slot.field);
    *slot.field = nullptr;
  }
  // The list stores plain pointers, so the entries and their strings are released here before the
  // list itself goes.
  EPTR* scripts = localAm.laMediaScripts;
  for (int i = 0; scripts && i < scripts->e_used; ++i) {
    AM_SCRIPT* script = static_cast<AM_SCRIPT*>(scripts->e_pointer[i]);
    free(script->amsMediaType);
    free(script->amsPrepScript);
    free(script->amsPrepConfig);
    free(script);
  }
  eptr_free(&localAm.laMediaScripts);
}

// The reader's text in gc_msg is appended to amMsg before it is cleared. State loaded so far is
// dropped, so a failed start leaves no partial configuration.
int configFailure() {
  amFormatMessage(-2);
  msg_append(amMsg, gc_msg);
  msg_clear(gc_msg);
  config_close();
  freeState();
  return -2;
}

// An optional keyword may be absent (-3); anything else failing is an error.
bool optional(int rc) { return rc == 0 || rc == -3; }

}  // namespace

// Discards the previous configuration first, so a failed second call leaves the library
// uninitialised instead of keeping the old values.
int amInit() {
  freeState();
  amInitFlag = false;
  char* fileName = nullptr;
  if (config_open("libWemble", &fileName) != 0) return configFailure();
  // Default table names go in before the file is read, because table entries then override them
  // one by one.
  for (const TableSlot& slot : tableSlots) {
    if (!replace(slot.field, slot.logical)) return configFailure();
  }
  // Evaluation stops at the first failure. Only database must be present: its -3 counts as an
  // error, whereas optional() accepts that result for the others.
  if (!optional(config_get("server", serverEntry)) || config_get("database", databaseEntry) != 0 ||
      !optional(config_get("table", tableEntry)) || !optional(config_get("stage", stageEntry)) ||
      !optional(config_get("ingest", ingestEntry)) ||
      !optional(config_get("script", scriptEntry))) {
    return configFailure();
  }
  // Stages that were not configured become empty strings, so amDataStageGet hands out non-null
  // pointers after a successful start.
  for (char** stage :
       {&localAm.laArchDataStage, &localAm.laUserDataStage, &localAm.laMediaDataStage}) {
    if (!*stage && !replace(stage, "")) return configFailure();
  }
  msg_clear(gc_msg);
  amFormatMessage(9, fileName);
  config_close();
  // Set last, when no step can fail any more.
  amInitFlag = true;
  return 0;
}

// Also resets the cursor flag, which freeState leaves untouched.
int amClose() {
  freeState();
  localAm.laCursorOpen = false;
  amInitFlag = false;
  return 0;
}

// The results point into localAm and are not copies: callers must not free them, and the next
// amInit or amClose invalidates them. Null arguments are skipped. The server may come back as null
// when the file names none.
int amDbInfoGet(char** server, char** database, char** mediaTable, char** unitsTable,
                char** filesTable, char** actionsTable) {
  if (!amInitFlag) {
    amFormatMessage(-10);
    return -10;
  }
  if (server) *server = localAm.laServer;
  if (database) *database = localAm.laDatabase;
  if (mediaTable) *mediaTable = localAm.laMediaTable;
  if (unitsTable) *unitsTable = localAm.laMedUnitsTable;
  if (filesTable) *filesTable = localAm.laMedFilesTable;
  if (actionsTable) *actionsTable = localAm.laMedActionsTable;
  return 0;
}

int amDataStageGet(char** archStage, char** userStage, char** mediaStage) {
  if (!amInitFlag) {
    amFormatMessage(-10);
    return -10;
  }
  if (archStage) *archStage = localAm.laArchDataStage;
  if (userStage) *userStage = localAm.laUserDataStage;
  if (mediaStage) *mediaStage = localAm.laMediaDataStage;
  return 0;
}

// The caller's buffer must hold at least 4096 bytes. Without a configured script it receives an
// empty string and the result is still 0.
int amIngestGet(char* script) {
  if (!amInitFlag) {
    amFormatMessage(-10);
    return -10;
  }
  snprintf(script, 4096, "%s", localAm.laIngestScript ? localAm.laIngestScript : "");
  return 0;
}

int amScript(const char* mediaType, int type, char** script, char** configFile) {
  if (!amInitFlag) {
    amFormatMessage(-10);
    return -10;
  }
  if (type != AM_ST_PREP) {
    amFormatMessage(-2);
    return -2;
  }
  EPTR* scripts = localAm.laMediaScripts;
  for (int i = 0; scripts && i < scripts->e_used; ++i) {
    AM_SCRIPT* entry = static_cast<AM_SCRIPT*>(scripts->e_pointer[i]);
    // The first entry with an equal media type wins, as scriptEntry does not reject duplicates. A
    // null mediaType matches nothing and ends in the result 2.
    if (mediaType && strcmp(entry->amsMediaType, mediaType) == 0) {
      if (script) *script = entry->amsPrepScript;
      if (configFile) *configFile = entry->amsPrepConfig;
      return 0;
    }
  }
  amFormatMessage(2);
  return 2;
}
