// The processing journal observations..vems_log: one row per file and task.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "ArcDbConnect.h"
#include "SybUtils.h"
#include "SybaseResultSet.h"
#include "SybaseStatus.h"
#include "TimeStamp.h"
#include "VEMC.h"
#include "merrowMessages.h"
#include "merrowPath.h"
#include "vemsDetach.h"

namespace {

const char* const TABLE = "observations..vems_log";

bool contains(const char* text, const char* part) { return std::strstr(text, part) != nullptr; }

// Also false when the query itself fails, in which case journalRow goes on to try an insert. The
// results are released before returning because the same connection runs the next statement.
bool rowExists(SybaseConnection& conn, const std::string& where) {
  SybaseResultSet rs = conn.execute(std::string("SELECT file_id FROM ") + TABLE + where);
  bool found = rs.commandSucceeded() && rs.hasResultSet() && rs.commandSucceeded() && rs.next();
  rs.releaseResults();
  return found;
}

// Runs a statement that returns no rows; true when it succeeded.
bool run(SybaseConnection& conn, const std::string& sql) {
  SybaseResultSet rs = conn.execute(sql);
  bool ok = rs.commandSucceeded();
  // Each result set is stepped through because a later one can still report a failure after the
  // first command succeeded.
  while (ok && rs.hasResultSet())
    if (!rs.commandSucceeded()) ok = false;
  rs.releaseResults();
  return ok;
}

}  // namespace

// The mask is a decimal number with a single digit 1, chosen by task type and, for subscribers, by
// name. The name tests run in sequence and the last match wins: "Lumbrel2-RED" first gets 1000 and
// ends with 10. Plain "Lumbrel" matches none of them and gets 0.
int VEMC::getVemsControlMask() const {
  switch (taskType_) {
    case QUZTASK:
    case SLAVE:
      return 10000;
    case SUPPLIER:
      return 100000;
    case SUBSCRIBER:
      break;
    default:
      return 0;
  }
  int mask = 0;
  if (std::strncmp(name_, "Lumbrel", 7) == 0 && name_[7] != '\0') mask = 1000;
  if (contains(name_, "-PIPE")) mask = 100;
  if (contains(name_, "-RED") || contains(name_, "-RAW")) mask = 10;
  if (contains(name_, "-BREL")) mask = 1;
  return mask;
}

int VEMC::insertLogdb(const char* filename, int fileType, int status, SybaseConnection& conn,
                      const char* info) {
  // Frames are journalled by base name, so the directory they lie in does not matter; other types
  // keep the name exactly as passed.
  const std::string fileId = fileType == FITSFRAME ? fileBasename(filename) : filename;
  // Taken now: a database error of this write would replace it.
  const std::string lastError = errorMsg_;
  if (journalRow(conn, fileId, fileType, status, info, lastError) == 0) {
    if (verbose_)
      log_message("%s: (logdb) product %s inserted into the vems_log table with status %s", name_,
                  fileId.c_str(), status == 0 ? "OK" : "ERROR");
    return 0;
  }
  return fmt_error("%s: (logdb) error inserting product %s into the vems_log table", name_,
                   fileId.c_str());
}

// Updates the row of this file and task if there is one, and inserts it otherwise. File and task
// name together form the key, so a repeated attempt overwrites the earlier outcome instead of
// adding a row. Returns 0 on success and 1 on failure.
int VEMC::journalRow(SybaseConnection& conn, const std::string& fileId, int fileType, int status,
                     const char* info, const std::string& lastError) {
  const std::string where = " WHERE file_id = " + SybUtils::quoteForSQL(fileId) +
                            " AND task_name = " + SybUtils::quoteForSQL(name_);
  TimeStamp now;
  const std::string date = std::string(now.asString("%x ")) + now.getTime();
  const std::string statusChar = status == 0 ? "'O'" : "'E'";
  // Every outcome column is set again: without info the column becomes NULL, and on success
  // error_msg is emptied, so nothing of an earlier failed attempt stays in the row.
  const std::string update =
      std::string("UPDATE ") + TABLE + " SET creation_date = '" + date +
      "', status = " + statusChar + ", info = " + (info ? SybUtils::quoteForSQL(info) : "NULL") +
      ", error_msg = " + SybUtils::quoteForSQL(status != 0 ? lastError : "") + where;
  if (rowExists(conn, where)) return run(conn, update) ? 0 : 1;
  std::string columns =
      "file_id, creation_date, file_type, task_name, task_type, ctrl_mask, status";
  std::string values = SybUtils::quoteForSQL(fileId) + ", '" + date + "', " +
                       std::to_string(fileType) + ", " + SybUtils::quoteForSQL(name_) + ", " +
                       std::to_string(static_cast<int>(taskType_)) + ", " +
                       std::to_string(getVemsControlMask()) + ", " + statusChar;
  // In a new row an absent info or error text is left out of the column list. Columns and values
  // must grow in step, since SQL pairs them by position.
  if (info != nullptr) {
    columns += ", info";
    values += ", " + SybUtils::quoteForSQL(info);
  }
  if (status != 0) {
    columns += ", error_msg";
    values += ", " + SybUtils::quoteForSQL(lastError);
  }
  if (run(conn, std::string("INSERT INTO ") + TABLE + " (" + columns + ") VALUES (" + values + ")"))
    return 0;
  // Journal rows are written by parallel processes: another one may have inserted the
  // row since the select. The unique index refused ours; the row is updated instead.
  if (rowExists(conn, where)) return run(conn, update) ? 0 : 1;
  // Still no row to be found, so the failed insert cannot be put down to a parallel writer.
  return 1;
}

// Hands the write to a detached process, so a slow database does not hold up the task. The caller
// gets 0 at once, and a failed write shows only in the log and in the child's exit code.
int VEMC::insertLogdb(const char* filename, int fileType, int status, const char* info) {
  if (!vemsForkDetached(name_, "fork()")) return 0;
  // The detached writer: nothing of the task's own state may be torn down here.
  int rc = 1;
  if (connectDB("DPREP") == 0) {
    // This is the overload that takes a connection. The connection is opened after the fork and
    // closed here, so it belongs to the child alone.
    rc = insertLogdb(filename, fileType, status, myDbase_, info);
    myDbase_.disconnect();
  } else if (verbose_) {
    log_message("%s: [WARNING] no log in db shall be done", name_);
  }
  // There is no return after this call: the child must end here and not run on into the caller's
  // code.
  vemsChildExit(rc == 0 ? 0 : 1);
}

int VEMC::connectDB(const char* aliasDb) {
  ZelCString errorText;
  if (ArcDbConnect::connect(aliasDb, myDbase_, errorText) != 0)
    return fmt_error("%s: Connection to %s failed: %s", name_, aliasDb, errorText.data());
  if (verbose_)
    log_message("%s: Connected to server %s and database %s as user %s", name_,
                ArcDbConnect::dbServer().data(), ArcDbConnect::dbName().data(),
                ArcDbConnect::dbUser().data());
  // Installed only after a successful connect; a failed connect has already been reported above
  // through errorText.
  SybaseConnection::setErrorHandler(&VEMCErrorHandler);
  return 0;
}

// One handler serves two sources. A nonzero msgno marks a message of the server, and number, text
// and severity are then taken from the server fields; otherwise they come from the client
// library's fields. Mixing the two sets would pair a text with the wrong number.
void VEMCErrorHandler(const SybaseStatus& status) {
  const bool server = status.msgno != 0;
  const int number = server ? status.msgno : status.dberr;
  const char* text = server ? status.msgtext.c_str() : status.dberrstr.c_str();
  const int severity = server ? status.srvSeverity : status.dbLibSeverity;
  // With DEBUG_SQL set, messages of severity 0 are printed as well, although they are not reported
  // as errors below. The flush keeps the output in order with the log should the process end
  // abruptly.
  if (std::getenv("DEBUG_SQL") != nullptr) {
    std::printf("%s: %d %s Severity %d\n", status.srvname.c_str(), number, text, severity);
    std::fflush(stdout);
  }
  if (severity != 0)
    fmt_error("%s: DB error number: %d %s Severity: %d", status.srvname.c_str(), number, text,
              severity);
}
