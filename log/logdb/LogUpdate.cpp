/*
 * Writes log rows to one table of a Sybase database, either one at a time or as a batch inside a
 * transaction. connect comes first and openTable second, because the statements are built from the
 * database and table names these two store. After that execSqlInsert sends a single row, while
 * beginBatch, addToBatch and commitBatch collect rows and send them together. Whether a table is
 * open and whether the link was lost are kept in globals, so all objects of the class share them.
 */
#include "LogUpdate.h"

#include <sybfront.h>
#include <sybdb.h>

#include <string>

#include "SybUtils.h"
#include "SybaseResultSet.h"
#include "ZelNumConvert.h"

int table_connected = 0;
int glob_lost_connection_error = 0;

LogUpdate::LogUpdate() { glob_lost_connection_error = 0; }

LogUpdate::~LogUpdate() {}

// A failed attempt returns before the database name, the error handler or the lost-link mark is
// changed.
int LogUpdate::connect(const char* server, const char* user, const char* password,
                       const char* database) {
  if (!logConnection.connect(server, user, password)) return 0;
  dbName = database;
  SybaseConnection::setErrorHandler(LogUpdateErrorHandler);
  glob_lost_connection_error = 0;
  return 1;
}

// Once the link counts as lost, the answer stays 0 until connect succeeds or a new object clears
// the mark. The open table is forgotten too, so openTable has to be called again.
int LogUpdate::databaseConnected() {
  // A dead link that no call has reported yet counts as lost too.
  DBPROCESS* process = logConnection.getDbProcess();
  if (process != nullptr && logConnection.isConnected() && dbdead(process))
    glob_lost_connection_error = 1;
  if (glob_lost_connection_error) {
    table_connected = 0;
    return 0;
  }
  return logConnection.isConnected();
}

int LogUpdate::openTable(const char* tablename) {
  table = tablename;
  // Set before the lookup because tableConnected returns 0 at once without it; it is taken back if
  // the table is not found.
  table_connected = 1;
  insert = "";
  const int found = tableConnected(true);
  if (!found) table_connected = 0;
  return found;
}

int LogUpdate::tableConnected(bool forceLookup) {
  if (!table_connected) return 0;
  if (!forceLookup) return 1;
  return lookupTable();
}

// sp_tables treats the name as a pattern in which "_" stands for any character, so "log_a" also
// matches "logXa"; hence the exact comparison with the returned name.
int LogUpdate::lookupTable() {
  const std::string sql = "sp_tables @table_name = " + SybUtils::quoteForSQL(table.str()) +
                          ", @table_qualifier = " + SybUtils::quoteForSQL(dbName.str());
  SybaseResultSet result = logConnection.execute(sql);
  int found = 0;
  if (result.commandSucceeded() && result.hasResultSet() && result.next())
    found = result.getStringValue(3) == table.str() ? 1 : 0;
  result.releaseResults();
  return found;
}

// Null strings are stored as empty ones, but time must not be null. Text values pass through
// quoteForSQL, so quotes in a message cannot end the literal.
std::string LogUpdate::insertStatement(TimeStamp* time, const char* wsid, const char* compid,
                                       const char* label, int priority, const char* priorityStr,
                                       const char* msg) const {
  const std::string when = std::string(time->asString("%x ")) + time->getTime();
  return "insert into " + dbName.str() + ".." + table.str() +
         " (logdt, wsid, compid, labelid, priorid, priorstr, logmsg) values ('" + when + "', " +
         SybUtils::quoteForSQL(wsid != nullptr ? wsid : "") + ", " +
         SybUtils::quoteForSQL(compid != nullptr ? compid : "") + ", " +
         SybUtils::quoteForSQL(label != nullptr ? label : "") + ", " +
         ZelNumConvert::asString(priority).str() + ", " +
         SybUtils::quoteForSQL(priorityStr != nullptr ? priorityStr : "") + ", " +
         SybUtils::quoteForSQL(msg != nullptr ? msg : "") + ")";
}

int LogUpdate::execSqlInsert(TimeStamp* time, const char* wsid, const char* compid,
                             const char* label, int priority, const char* priorityStr,
                             const char* msg) {
  insert = insertStatement(time, wsid, compid, label, priority, priorityStr, msg);
  SybaseResultSet result = logConnection.execute(insert.data());
  const bool succeeded = result.commandSucceeded();
  result.releaseResults();
  if (succeeded) return 1;
  std::printf("ERROR with last insert. \n");
  return 0;
}

int LogUpdate::runAll(const std::string& sql) {
  SybaseResultSet result = logConnection.execute(sql);
  // A later statement's failure shows only as its own result failing.
  result.releaseResults();
  return result.commandSucceeded();
}

// The batch error handler stays installed until endBatch, so a successful call must be followed by
// commitBatch or abandonBatch.
int LogUpdate::beginBatch() {
  batch_.clear();
  SybaseConnection::setErrorHandler(LogUpdateBatchErrorHandler);
  if (runAll("begin transaction")) return 1;
  endBatch();
  return 0;
}

void LogUpdate::addToBatch(TimeStamp* time, const char* wsid, const char* compid, const char* label,
                           int priority, const char* priorityStr, const char* msg) {
  insert = insertStatement(time, wsid, compid, label, priority, priorityStr, msg);
  batch_ += insert.str();
  batch_ += '\n';
}

// The text is dropped even if sending fails. After a 0 the caller must use abandonBatch, because
// commitBatch would find nothing left to send and go on to commit.
int LogUpdate::sendBatch() {
  if (batch_.empty()) return 1;
  const int sent = runAll(batch_);
  batch_.clear();
  return sent;
}

int LogUpdate::commitBatch() {
  // The commit is sent only if the remaining rows went through; otherwise the whole transaction is
  // rolled back.
  const int committed = sendBatch() && runAll("commit transaction");
  if (!committed) abandonBatch();
  endBatch();
  return committed;
}

void LogUpdate::abandonBatch() {
  batch_.clear();
  // Also when the failure has already ended the transaction: the rollback then fails
  // quietly and changes nothing.
  if (!glob_lost_connection_error) runAll("rollback transaction");
  endBatch();
}

void LogUpdate::endBatch() {
  batch_.clear();
  SybaseConnection::setErrorHandler(LogUpdateErrorHandler);
}

int LogUpdate::closeTable() { return 1; }
