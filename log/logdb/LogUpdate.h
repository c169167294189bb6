// Writes log messages as rows of the log database's message table over one database
// connection, and knows whether that connection and the table are usable.
#pragma once

#include <string>

#include "SybaseConnection.h"
#include "SybaseStatus.h"
#include "TimeStamp.h"
#include "ZelCString.h"

// Process-wide: the error handler below is a plain function, so the state it
// changes lives outside any object. One writer per process.
extern int table_connected;
extern int glob_lost_connection_error;

// The connection library's error handler while a writer is connected: prints every
// report of non-zero severity and marks the connection lost on the codes that mean so.
void LogUpdateErrorHandler(const SybaseStatus& status);
// The same while a batch runs, without the printing: a failed batch is written again
// row by row, and that pass reports each failure once.
void LogUpdateBatchErrorHandler(const SybaseStatus& status);

class LogUpdate {
 public:
  LogUpdate();
  ~LogUpdate();
  LogUpdate(const LogUpdate&) = delete;
  LogUpdate& operator=(const LogUpdate&) = delete;

  int connect(const char* server, const char* user, const char* password, const char* database);
  int databaseConnected();
  int openTable(const char* tablename);
  int tableConnected(bool forceLookup);
  int execSqlInsert(TimeStamp* time, const char* wsid, const char* compid, const char* label,
                    int priority, const char* priorityStr, const char* msg);
  int closeTable();

  // A batch: rows queued with addToBatch, sent as one command by sendBatch, all in one
  // transaction from beginBatch to commitBatch. Any failure is 0, and the caller
  // abandons the batch (rolled back) and writes its rows with execSqlInsert instead.
  int beginBatch();
  void addToBatch(TimeStamp* time, const char* wsid, const char* compid, const char* label,
                  int priority, const char* priorityStr, const char* msg);
  int sendBatch();
  int commitBatch();
  void abandonBatch();

  // The text of the last insert statement.
  const ZelCString& lastInsert() const { return insert; }
  // The insert statement of one row, as execSqlInsert and a batch send it.
  std::string insertStatement(TimeStamp* time, const char* wsid, const char* compid,
                              const char* label, int priority, const char* priorityStr,
                              const char* msg) const;

 private:
  int lookupTable();
  // Runs sql and reads every statement's outcome: 1 when all succeeded.
  int runAll(const std::string& sql);
  void endBatch();

  SybaseConnection logConnection;
  ZelCString dbName;
  ZelCString table;
  ZelCString addMessage;
  ZelCString insert;
  std::string batch_;  // the queued insert statements
};
