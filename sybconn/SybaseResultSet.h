// The result of one SQL batch: no rows of its own, it reads the current row of the
// producing connection, and is valid only until the next command on that connection.
#pragma once

#include <sys/time.h>

#include <ctime>
#include <string>

#include "SybaseType.h"

class SybaseConnection;

class SybaseResultSet {
 public:
  static constexpr int CommandSucceeded = 1;
  static constexpr int CommandFailed = -1;

  SybaseResultSet();
  SybaseResultSet(SybaseConnection* c, int rc);

  int isValid() const;
  int commandSucceeded() const;
  int hasResultSet();
  int next();
  int skipResultSet(int n);
  int skipResultSet();
  void releaseResults();
  int getRowCount() const;

  int getColumnCount() const;
  char* getColumnName(int col) const;
  int getColumnType(int col) const;
  int getColumnLength(int col) const;
  int getDataLength(int col) const;
  void* getData(int col) const;
  int isNull(int col) const;

  long getLongValue(int col) const;
  double getDoubleValue(int col) const;
  int getBooleanValue(int col) const;
  std::string getStringValue(int col) const;
  std::string getDateStringValue(int col) const;
  time_t getDateAsTimeTValue(int col) const;
  int getDateAsTimevalValue(int col, timeval& out) const;
  int writeTextValue(const char* columnSpec, int col, std::string& value);

 private:
  // Reads the Date column `col` of the current row as a full datetime; false otherwise.
  bool readDateTime(int col, void* dt) const;
  // Marks the result failed when the connection has died; true when it has.
  bool failIfDead();

  int myCommandIdx;
  int retcode;
  SybaseConnection* myConnection;
  long myLoginGeneration;
};
