/*
 * Imitates the acquire, transaction and select protocol with two integers: conn_ as the connected
 * flag and transactionNumber_ as the nesting depth. Transactions and the printing in execute need
 * a prior acquire, while executeSelect depends on the query text and the caller's result set
 * alone.
 */
#include "ServiceConnectionStub.h"

#include <cstring>
#include <iostream>

#include "SelectListMap.h"
#include "ZelLog.h"

ServiceConnectionStub::ServiceConnectionStub(const std::string& server, const std::string& user,
                                             const std::string& password)
    : dbServer_(server), dbUser_(user), dbPasswd_(password) {}

int ServiceConnectionStub::acquire() {
  conn_ = 1;
  return 0;
}

// Succeeds even when nothing was acquired, and forgets transactions that are still open.
int ServiceConnectionStub::release() {
  conn_ = 0;
  transactionNumber_ = 0;
  return 0;
}

int ServiceConnectionStub::beginTransaction() {
  if (!conn_) {
    ZEL_LOG_ERROR("KestFileDAOSyb::executeQuery. No connection available");
    return -1;
  }
  ++transactionNumber_;
  return 0;
}

int ServiceConnectionStub::commitTransaction() { return endTransaction(); }

int ServiceConnectionStub::rollbackTransaction() { return endTransaction(); }

// Commit and rollback both just lower the depth by one and print nothing; without a connection or
// an open transaction they return -1.
int ServiceConnectionStub::endTransaction() {
  if (!conn_ || transactionNumber_ <= 0) return -1;
  --transactionNumber_;
  return 0;
}

SybaseResultSet ServiceConnectionStub::execute(std::string query) const {
  if (conn_) {
    std::cout << "EXECUTE : " << query << std::endl;
  } else {
    ZEL_LOG_ERROR("KestFileDAOSyb::executeQuery. No connection available");
  }
  return SybaseResultSet();
}

// The query is printed before rres is examined, so a call that returns -1 may still have printed
// it. rres itself is left as it came.
int ServiceConnectionStub::executeSelect(std::string query, SybaseResultSet& rres,
                                         std::map<std::string, int>& listOfFieldIndex) const {
  size_t start = query.find("select");
  if (start == std::string::npos) start = query.find("SELECT");
  if (start == std::string::npos) return -1;
  // Both spellings have six letters, so one length serves for either.
  start += std::strlen("select");
  std::cout << "EXECUTE : " << query << std::endl;
  if (rres.commandSucceeded() != 1) {
    ZEL_LOG_ERROR("Error executing SQL command %s", query.c_str());
    return -1;
  }
  mapSelectList(query, start, listOfFieldIndex);
  return 0;
}

std::string ServiceConnectionStub::getStringValue(SybaseResultSet& rs, int col) const {
  return rs.getStringValue(col);
}

double ServiceConnectionStub::getDoubleValue(SybaseResultSet& rs, int col) const {
  return rs.getDoubleValue(col);
}

long ServiceConnectionStub::getLongValue(SybaseResultSet& rs, int col) const {
  return rs.getLongValue(col);
}
