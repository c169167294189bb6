// The connection handle of the table access objects and services: the login of one
// database, a pooled connection borrowed between acquire() and release(), statement
// execution, select-list mapping and named nested transactions.
#pragma once

#include <sys/time.h>

#include <map>
#include <string>

#include "SybaseResultSet.h"

class SybaseConnection;

class ServiceConnectionSyb {
 public:
  // Explicit login values; installs Tolmar::SimpleErrorHandler process-wide.
  ServiceConnectionSyb(std::string server, std::string user, std::string password,
                       std::string dbName);
  // Login values of `alias` in $HOME/.dbrc; a failed lookup is logged and makes every
  // acquire() fail.
  explicit ServiceConnectionSyb(std::string alias);
  // Gives a held connection back to the pool; never closes it.
  ~ServiceConnectionSyb();
  // Copies would share the borrowed connection: holders pass the object by reference.
  ServiceConnectionSyb(const ServiceConnectionSyb&) = delete;
  ServiceConnectionSyb& operator=(const ServiceConnectionSyb&) = delete;

  int acquire();
  int release();

  SybaseResultSet execute(std::string query) const;
  int executeSelect(std::string query, SybaseResultSet& rres,
                    std::map<std::string, int>& listOfFieldIndex) const;

  int beginTransaction() const;
  int commitTransaction() const;
  int rollbackTransaction() const;

  std::string getServerName() const { return dbServer_; }
  std::string getDbName() const { return dbName_; }
  std::string getDbUser() const { return dbUser_; }
  // The borrowed connection, or null; for the affected-row counts of the table
  // access objects.
  SybaseConnection* getConnection() const { return conn_; }

  std::string getStringValue(SybaseResultSet& rs, int col) const;
  std::string getDateStringValue(SybaseResultSet& rs, int col) const;
  double getDoubleValue(SybaseResultSet& rs, int col) const;
  long getLongValue(SybaseResultSet& rs, int col) const;
  timeval getDateTimevalValue(SybaseResultSet& rs, int col) const;

 private:
  int readDBParameters();
  int endTransaction(const char* verb) const;

  std::string dbServer_;
  std::string dbName_;
  std::string dbUser_;
  std::string dbPasswd_;
  std::string dbAlias_;
  mutable int transactionNumber_ = 0;
  SybaseConnection* conn_ = nullptr;  // the pool's; held between acquire and release
  bool parametersValid_ = true;       // false after a failed alias lookup
};
