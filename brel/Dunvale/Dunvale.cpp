// Dunvale: queues one ready package directory as a media unit, or unqueues it.
#include <cstdio>
#include <cstring>
#include <string>

#include "ad.h"
#include "am.h"
#include "dbMessage.h"
#include "dbWrapper.h"
#include "dunvale.h"
#include "toolFile.h"

namespace {

// Carries out one run once the command line has been read: it opens the log, starts the libraries
// and the database connection, splits the package path into parent directory and package name, and
// has createUnit prepare a unit record. Queueing stores that record as building, lets ingest add
// the file rows and sum their sizes, and stores it again as queued. Unqueueing deletes the unit
// instead. Steps return a nonzero status on failure, which main passes on as the exit status.
int run() {
  std::string logName = "Dunvale." + std::to_string(globals.g_media_id) + ".log";
  globals.g_log_fp = openToolFile(logName.c_str(), false);
  if (!globals.g_log_fp) {
    msg_clear(pq_msg);
    pq_format_message(-5);
    pq_print_message(0);
    return -5;
  }
  // Prints the version line that main left in pq_msg; with the log now open, the line goes there
  // too.
  pq_print_message(0);
  if (db_init("Dunvale") < 0) return pq_library_error(-4, db_msg);
  msg_clear(db_msg);
  if (ad_init() != 0) return pq_library_error(-1, ad_msg);
  snprintf(pq_msg, MSG_SIZE, "%s", ad_msg);
  msg_clear(ad_msg);
  pq_print_message(1);
  if (amInit() != 0) return pq_library_error(-2, amMsg);
  snprintf(pq_msg, MSG_SIZE, "%s", amMsg);
  msg_clear(amMsg);
  pq_print_message(1);
  char* server = nullptr;
  char* database = nullptr;
  if (amDbInfoGet(&server, &database, nullptr, nullptr, nullptr, nullptr) != 0) {
    return pq_library_error(-2, amMsg);
  }
  if (db_open(server, nullptr, nullptr, database, nullptr, &globals.g_dbproc1) != 0) {
    return pq_library_error(-4, db_msg);
  }
  std::string path = globals.g_pkgpath;
  size_t slash = path.rfind('/');
  // "/data/PKG" splits into top "/data" and pkgId "PKG". The parser lets only paths with a leading
  // slash through, so rfind finds one; "/" alone gives an empty id and is refused below.
  std::string top = path.substr(0, slash);
  std::string pkgId = path.substr(slash + 1);
  if (pkgId.empty() || pkgId.size() >= sizeof(AM_UNIT{}.amuMediaUnitName)) {
    pq_format_message(-8, globals.g_pkgpath);
    pq_print_message(0);
    return -10;
  }
  AM_UNIT unit = {};
  int rc = createUnit(pkgId.c_str(), &unit);
  if (rc != 0) return rc;
  if (globals.g_unqueue) {
    rc = unitDelete(&unit);
    if (rc != 0) return rc;
    pq_format_message(2, pkgId.c_str());
    pq_print_message(1);
  } else {
    // The unit is stored as building before its files are registered. If ingest fails, the second
    // put is not reached and the unit is not marked as queued.
    if (amUnitPut(&unit, globals.g_dbproc1) != 0) return pq_library_error(-2, amMsg);
    rc = ingest(top.c_str(), path.c_str(), pkgId.c_str());
    if (rc != 0) return rc;
    // Divided before it meets the record's 32 bits.
    unit.amuTotalSize = static_cast<int>(globals.g_totalsize / 1024);
    // Whole units of 1024 bytes, rounded down: 2048 bytes give 2, 1023 give 0.
    unit.amuUncompSize = unit.amuTotalSize;
    unit.amuStatus = AM_UNIT_QUEUED;
    if (amUnitPut(&unit, globals.g_dbproc1) != 0) return pq_library_error(-2, amMsg);
    if (globals.g_full) {
      rc = verify(top.c_str());
      if (rc != 0) return rc;
    }
  }
  pq_format_message(4);
  pq_print_message(1);
  DBPROCESS* dbproc = globals.g_dbproc1;
  globals.g_dbproc1 = nullptr;
  if (db_close(dbproc) != 0) return pq_library_error(-4, db_msg);
  fclose(globals.g_log_fp);
  globals.g_log_fp = nullptr;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  init_globals();
  pq_format_message(1, PQ_VERSION);
  int rc = parse_cmd_line(argc, argv);
  if (rc == 1) {
    msg_clear(pq_msg);
    pq_format_message(1, PQ_LONG_VERSION);
    pq_print_message(0);
    return 0;
  }
  if (rc != 0) return rc;
  return run();
}
