/*
 * Manages the login and the pooled connection through which SQL statements run. The login comes
 * from explicit values or from an alias looked up in .dbrc at construction; acquire then borrows a
 * connection that execute and the transaction calls share until release. transactionNumber_ holds
 * the nesting depth, names each transaction and tells the pool at release whether one is still
 * open.
 */
#include "ServiceConnectionSyb.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string.h>
#include <fstream>
#include <sstream>
#include <vector>

#include "ConnectionPool.h"
#include "SelectListMap.h"
#include "SimpleErrorHandler.h"
#include "SybaseConnection.h"
#include "ZelLog.h"
#include "stcheckdbrc.h"
#include "stcrypt.h"

namespace {
// The cipher works on 256-byte buffers.
const size_t MAX_ENCIPHERED_FIELD = 255;

// Splits at white space, so no word is ever empty; readDBParameters relies on this when it looks
// at a word's first character.
std::vector<std::string> wordsOf(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}
}  // namespace

ServiceConnectionSyb::ServiceConnectionSyb(std::string server, std::string user,
                                           std::string password, std::string dbName)
    : dbServer_(std::move(server)),
      dbName_(std::move(dbName)),
      dbUser_(std::move(user)),
      dbPasswd_(std::move(password)) {
  SybaseConnection::setErrorHandler(&Tolmar::SimpleErrorHandler);
}

// The lookup runs once, here. Its outcome is kept for acquire, since a constructor has no return
// value to report it.
ServiceConnectionSyb::ServiceConnectionSyb(std::string alias) : dbAlias_(std::move(alias)) {
  parametersValid_ = readDBParameters() == 0;
}

ServiceConnectionSyb::~ServiceConnectionSyb() {
  if (conn_) release();
}

// A repeated call while a connection is held succeeds without borrowing another, so a single
// release ends the loan however often acquire was called.
int ServiceConnectionSyb::acquire() {
  if (conn_) return 0;
  if (parametersValid_) {
    conn_ = ConnectionPool::instance()->acquireConnection(dbServer_, dbUser_, dbPasswd_);
  }
  if (!conn_) {
    ZEL_LOG_ERROR("Could not establish a connection");
    return -1;
  }
  return 0;
}

int ServiceConnectionSyb::release() {
  if (!conn_) return -1;
  // If the pool refuses the connection, conn_ and the transaction depth stay as they were and the
  // caller can try again.
  if (ConnectionPool::instance()->releaseConnection(conn_, transactionNumber_ > 0) != 0) return -1;
  conn_ = nullptr;
  transactionNumber_ = 0;
  return 0;
}

SybaseResultSet ServiceConnectionSyb::execute(std::string query) const {
  if (!conn_) {
    ZEL_LOG_ERROR("KestFileDAOSyb::executeQuery. No connection available");
    return SybaseResultSet();
  }
  ZEL_LOG_DEBUG("Sql Statement : %s", query.c_str());
  return conn_->execute(query);
}

int ServiceConnectionSyb::executeSelect(std::string query, SybaseResultSet& rres,
                                        std::map<std::string, int>& listOfFieldIndex) const {
  std::string upper = query;
  // Upper-casing works byte by byte and keeps the length, so positions found in the copy are valid
  // in query as well.
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  std::istringstream firstWords(upper);
  std::string first;
  std::string second;
  firstWords >> first >> second;
  size_t start;
  if (second == "DISTINCT") {
    // The list has to start after DISTINCT: for "select distinct a,b" the first key would
    // otherwise be "distincta" and a lookup of "a" would miss.
    start = upper.find("DISTINCT") + std::strlen("DISTINCT");
  } else if (first != "SELECT") {
    return -1;
  } else {
    start = upper.find("SELECT") + std::strlen("SELECT");
  }

  rres = execute(query);
  if (rres.commandSucceeded() != 1) {
    ZEL_LOG_ERROR("Error executing SQL command %s", query.c_str());
    return -1;
  }

  // The original query is mapped, not the upper-case copy, so the keys keep the letter case the
  // caller wrote.
  mapSelectList(query, start, listOfFieldIndex);
  return 0;
}

int ServiceConnectionSyb::beginTransaction() const {
  if (!conn_) {
    ZEL_LOG_ERROR("KestFileDAOSyb::executeQuery. No connection available");
    return -1;
  }
  // Raised before the statement is built, so the outermost transaction is named A1 and one nested
  // inside it A2.
  ++transactionNumber_;
  SybaseResultSet r = execute("begin Tran A" + std::to_string(transactionNumber_));
  return r.commandSucceeded() == 1 ? 0 : -1;
}

int ServiceConnectionSyb::commitTransaction() const { return endTransaction("commit A"); }

int ServiceConnectionSyb::rollbackTransaction() const { return endTransaction("rollback A"); }

// Ends the innermost transaction: at depth 2 the verb "commit A" becomes "commit A2".
int ServiceConnectionSyb::endTransaction(const char* verb) const {
  if (!conn_ || transactionNumber_ == 0) {
    ZEL_LOG_ERROR("KestFileDAOSyb::executeQuery. No connection available");
    return -1;
  }
  SybaseResultSet r = execute(verb + std::to_string(transactionNumber_));
  if (r.commandSucceeded() != 1) return -1;
  // The depth falls only once the statement has succeeded, so after a failed commit a rollback
  // still addresses the same transaction.
  --transactionNumber_;
  return 0;
}

std::string ServiceConnectionSyb::getStringValue(SybaseResultSet& rs, int col) const {
  return rs.getStringValue(col);
}

std::string ServiceConnectionSyb::getDateStringValue(SybaseResultSet& rs, int col) const {
  return rs.getDateStringValue(col);
}

double ServiceConnectionSyb::getDoubleValue(SybaseResultSet& rs, int col) const {
  return rs.getDoubleValue(col);
}

long ServiceConnectionSyb::getLongValue(SybaseResultSet& rs, int col) const {
  return rs.getLongValue(col);
}

timeval ServiceConnectionSyb::getDateTimevalValue(SybaseResultSet& rs, int col) const {
  // Zero is what the caller gets if the result set leaves the value unset; there is no separate
  // sign of failure.
  timeval value{0, 0};
  rs.getDateAsTimevalValue(col, value);
  return value;
}

int ServiceConnectionSyb::readDBParameters() {
  const char* home = std::getenv("HOME");
  if (!home) {
    ZEL_LOG_ERROR("Could not open %s", "$HOME/.dbrc (HOME is not set)");
    return -1;
  }
  const std::string path = std::string(home) + "/.dbrc";
  std::string refusal;
  const int check = stcheckdbrc(path, refusal);
  if (check < 0) {
    ZEL_LOG_ERROR("%s", refusal.c_str());
    return -1;
  }
  std::ifstream in;
  // A positive check result leaves the stream closed, so it ends in the same "Could not open"
  // error as a file that fails to open.
  if (check == 0) in.open(path);
  if (!in.is_open()) {
    ZEL_LOG_ERROR("Could not open %s", path.c_str());
    return -1;
  }

  dbServer_.clear();
  dbUser_.clear();
  dbPasswd_.clear();
  std::string line;
  while (std::getline(in, line)) {
    const std::vector<std::string> words = wordsOf(line);
    // The count is tested first, so words[0] exists on blank lines too, where the vector is empty.
    if (words.size() < 4 || words[0][0] == '#') continue;
    // Five words name an alias and are taken only for it; four words are a default.
    if (words.size() >= 5 && words[4] != dbAlias_) continue;
    // A default line does not end the search: a later default replaces it, and a matching alias
    // line replaces either and stops the loop. The alias therefore wins wherever it stands in the
    // file.
    dbServer_ = words[0];
    dbName_ = words[1];
    dbUser_ = words[2];
    dbPasswd_ = words[3];
    if (words.size() >= 5) break;
  }

  if (dbServer_.empty() || dbUser_.empty() || dbPasswd_.empty()) {
    ZEL_LOG_ERROR("Could not get all connection parameters");
    return -1;
  }
  char field[MAX_ENCIPHERED_FIELD + 1] = {0};
  char clear[MAX_ENCIPHERED_FIELD + 1] = {0};
  // Starts out as failure, so a password too long for the buffers is refused by the same branch as
  // one that does not decipher.
  int deciphered = 1;
  if (dbPasswd_.size() <= MAX_ENCIPHERED_FIELD) {
    // At most 255 bytes are copied into 256 zeroed ones, so the field always ends in a zero byte.
    std::memcpy(field, dbPasswd_.data(), dbPasswd_.size());
    deciphered = stdecrypt(field, clear);
  }
  if (deciphered != 0) {
    // Another key or a damaged field: logging in with the garbage would only fail
    // at the server, or worse.
    ZEL_LOG_ERROR("Could not decipher the password of alias %s in %s", dbAlias_.c_str(),
                  path.c_str());
    dbPasswd_.clear();
    return -1;
  }
  dbPasswd_ = clear;
  // explicit_bzero is used because the compiler may drop a plain memset of a buffer that is not
  // read again.
  explicit_bzero(clear, sizeof clear);
  ZEL_LOG_DEBUG("Connection parameters successfully read");
  return 0;
}
