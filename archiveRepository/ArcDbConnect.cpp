/*
 * Turns a credentials alias or an explicit login into an open SybaseConnection. The alias overload
 * of connect() goes through readConnectKeys(), which checks and reads the credentials file,
 * selects lines and puts $DSQUERY's server in front; the explicit overload builds a one-entry
 * list. Both end in tryKeys(), which logs in with one entry after another and records the first
 * that works in the static fields. tryKeys() leaves its own error handler installed, so a caller
 * with another handler must set it after connect() returns, as ArcDbGen does.
 */
#include "ArcDbConnect.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "stcheckdbrc.h"
#include "stcrypt.h"

ZelCString ArcDbConnect::dbServer_;
ZelCString ArcDbConnect::dbName_;
ZelCString ArcDbConnect::dbUser_;
ZelCString ArcDbConnect::dbPasswd_;
ZelCString ArcDbConnect::errorText_;

namespace {

constexpr size_t MAX_LINE = 1023;
constexpr size_t MAX_FIELD = 255;

// Without HOME the file is looked for in the current directory.
std::string credentialsPath() {
  const char* home = std::getenv("HOME");
  if (!home) return "./.dbrc";
  return std::string(home) + "/.dbrc";
}

// The white-space separated fields of a line, each cut to the field size.
std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> fields;
  size_t pos = 0;
  while (true) {
    pos = line.find_first_not_of(" \t\r\n\f\v", pos);
    if (pos == std::string::npos) break;
    size_t end = line.find_first_of(" \t\r\n\f\v", pos);
    if (end == std::string::npos) end = line.size();
    // A longer word is cut, not split: pos moves to the end of the whole word, so 300 characters
    // give one field of 255.
    fields.push_back(line.substr(pos, std::min(end - pos, MAX_FIELD)));
    pos = end;
  }
  return fields;
}

// stdecrypt() works on raw character buffers, hence the terminated copy. The output buffer has the
// input's size, which relies on the plain text being no longer than the field.
ZelCString decipher(const std::string& field) {
  std::vector<char> in(field.begin(), field.end());
  in.push_back('\0');
  std::vector<char> out(field.size() + 1, '\0');
  stdecrypt(in.data(), out.data());
  return ZelCString(out.data());
}

}  // namespace

void ArcDbConnect::errorHandler(const SybaseStatus& status) {
  if (status.severity() == 0) return;
  char text[1024];
  std::snprintf(text, sizeof text, "%s: %d %s Severity %d", status.srvname.c_str(),
                status.errorCode(), status.errorMessage(), status.severity());
  // A later error replaces an earlier one, so after several failed logins the text is that of the
  // last error raised.
  errorText_ = text;
}

// Clears keys first, so on -1 the list is empty.
int ArcDbConnect::readConnectKeys(const ZelCString& dbAlias, std::list<ConnectKeys>& keys,
                                  ZelCString& errorMsg) {
  keys.clear();
  const std::string path = credentialsPath();
  // The file holds passwords under a key every binary carries: trust only a private one.
  std::string refusal;
  if (stcheckdbrc(path, refusal) < 0) {
    errorMsg = refusal;
    return -1;
  }
  std::vector<std::vector<std::string>> lines;
  {
    std::ifstream in(path);
    if (!in.is_open()) {
      errorMsg = "Error opening db connection file";
      return -1;
    }
    std::string line;
    while (std::getline(in, line)) {
      if (line.size() > MAX_LINE) line.resize(MAX_LINE);
      // A line of blanks passes this test but yields no fields, so neither size check below takes
      // it.
      if (line.empty() || line[0] == '#') continue;
      lines.push_back(fieldsOf(line));
    }
  }
  std::list<ConnectKeys> found;
  // Field order in a line: server, database name, user, enciphered password, alias.
  for (const auto& f : lines) {
    // Words after the alias are ignored, as a five-word scan of the line would.
    if (f.size() >= 5 && dbAlias == f[4].c_str())
      found.push_back({f[0], f[1], f[2], decipher(f[3])});
  }
  // Lines of exactly four words carry no alias and serve as defaults, used when no line matched
  // the requested one.
  if (found.empty()) {
    for (const auto& f : lines) {
      if (f.size() == 4) found.push_back({f[0], f[1], f[2], decipher(f[3])});
    }
  }
  const char* dsquery = std::getenv("DSQUERY");
  // Splitting into two lists keeps the file order within both: servers A, B, C with DSQUERY=B are
  // tried as B, A, C.
  std::list<ConnectKeys> rest;
  for (auto& k : found) {
    if (dsquery && k.server == dsquery) {
      keys.push_back(k);
    } else {
      rest.push_back(k);
    }
  }
  keys.splice(keys.end(), rest);
  if (keys.empty()) {
    errorMsg = "No valid entries in db connection file";
    return -1;
  }
  return 0;
}

int ArcDbConnect::tryKeys(const std::list<ConnectKeys>& keys, SybaseConnection& Dbase,
                          ZelCString& errorMsg) {
  SybaseConnection::setErrorHandler(&ArcDbConnect::errorHandler);
  // The text is static; without this reset a failure could report an earlier call's error.
  errorText_ = "";
  for (const auto& k : keys) {
    // connect() closes a process the object already had before logging in again.
    if (Dbase.connect(k.server.data(), k.user.data(), k.passwd.data())) {
      dbServer_ = k.server;
      dbName_ = k.name;
      dbUser_ = k.user;
      dbPasswd_ = k.passwd;
      return 0;
    }
  }
  // A failure must never read as an empty reason.
  errorMsg = errorText_.isNull() ? ZelCString("Cannot connect to the database server") : errorText_;
  return -1;
}

int ArcDbConnect::connect(ZelCString dbAlias, SybaseConnection& Dbase, ZelCString& errorMsg) {
  std::list<ConnectKeys> keys;
  if (readConnectKeys(dbAlias, keys, errorMsg) != 0) return -1;
  return tryKeys(keys, Dbase, errorMsg);
}

int ArcDbConnect::connect(ZelCString dbUser, ZelCString dbPasswd, ZelCString dbServer,
                          ZelCString dbName, SybaseConnection& Dbase, ZelCString& errorMsg) {
  // dbServer is a by-value copy, so filling in the default does not touch the caller's string.
  if (dbServer.isNull()) {
    const char* dsquery = std::getenv("DSQUERY");
    dbServer = dsquery ? dsquery : "";
  }
  return tryKeys({{dbServer, dbName, dbUser, dbPasswd}}, Dbase, errorMsg);
}
