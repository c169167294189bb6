// A dry-run stand-in for ServiceConnectionSyb with the same operations: statements
// are written to standard output and nothing reaches a server.
#pragma once

#include <map>
#include <string>

#include "SybaseResultSet.h"

class ServiceConnectionStub {
 public:
  ServiceConnectionStub(const std::string& server, const std::string& user,
                        const std::string& password);

  int acquire();
  int release();
  int beginTransaction();
  int commitTransaction();
  int rollbackTransaction();

  SybaseResultSet execute(std::string query) const;
  // Runs nothing: maps the select list when the caller's rres holds a successful
  // command, as ServiceConnectionSyb::executeSelect does.
  int executeSelect(std::string query, SybaseResultSet& rres,
                    std::map<std::string, int>& listOfFieldIndex) const;

  std::string getStringValue(SybaseResultSet& rs, int col) const;
  double getDoubleValue(SybaseResultSet& rs, int col) const;
  long getLongValue(SybaseResultSet& rs, int col) const;

 private:
  int endTransaction();

  std::string dbServer_;
  std::string dbUser_;
  std::string dbPasswd_;
  int conn_ = 0;  // 1 between acquire and release
  int transactionNumber_ = 0;
};
