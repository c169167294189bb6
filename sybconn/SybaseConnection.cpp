/*
 * Opens and closes a DB-Library login, sends statements over it and routes the library's callbacks
 * to one receiver. connect() initialises the library once per object, drops any earlier login and
 * then opens the new one; execute() needs that login and hands back a result tied to it.
 * commandIndex serves as both state and counter: negative means no login, 0 a fresh login, and
 * every executed statement adds one. Results compare this counter and the login generation with
 * their own copies to detect that they are out of date.
 */
#include "SybaseConnection.h"

#include <atomic>
#include <cstdlib>
#include <iostream>

#include "SybUtils.h"

namespace {
// DB-Library's notice that the server sent error messages; those arrive through
// msgHandler, so the error-handler path does not report them twice.
const int SERVER_MESSAGES_SENT = 20018;
const char* const APPLICATION_NAME = "SybaseConnection";
const int PACKET_SIZE = 8192;

// Incremented before use, so the first login gets 1 and 0 stays free for "none"; atomic because
// separate connections may log in on different threads.
std::atomic<long> lastLoginGeneration{0};
}  // namespace

void (*SybaseConnection::errorHandler)(const SybaseStatus&) = nullptr;
SybaseMessageListener* SybaseConnection::listener = nullptr;
DefaultMessageListener SybaseConnection::defaultListener;

SybaseConnection::SybaseConnection()
    : dbproc(nullptr), commandIndex(NotInitialized), loginGeneration(0), libInitialised(false) {}

SybaseConnection::~SybaseConnection() = default;

int SybaseConnection::connect(const char* server, const char* user, const char* pw) {
  if (!server || !user || !pw) {
    if (SybUtils::isVerbose()) {
      std::cout << "SybaseConnection missing one of user, password or server name." << std::endl;
    }
    return 0;
  }
  if (SybUtils::isVerbose()) {
    std::cout << "SybaseConnection Connecting to " << server << " as user: " << user << std::endl;
  }
  if (!libInitialised) {
    if (dbinit() == FAIL) return 0;
    libInitialised = true;
    commandIndex = Initialized;
    dberrhandle(&SybaseConnection::errHandler);
    dbmsghandle(&SybaseConnection::msgHandler);
  }
  // Must come before the names are stored, since closing an open login clears username, password
  // and db.
  disconnect();
  username = user;
  password = pw;
  db = server;

  LOGINREC* login = dblogin();
  if (!login) return 0;
  dbsetlname(login, user, DBSETUSER);
  dbsetlname(login, pw, DBSETPWD);
  dbsetlname(login, APPLICATION_NAME, DBSETAPP);
  // DB-Library's default of 512 bytes costs a receive call per 512 bytes of a large
  // result; a server grants what it can up to its own maximum.
  DBSETLPACKET(login, PACKET_SIZE);
  dbproc = dbopen(login, server);
  int result = 0;
  if (dbproc) {
    commandIndex = Connected;
    loginGeneration = ++lastLoginGeneration;
    result = 1;
  }
  // The login record is only needed by dbopen, so it is released whether or not the connection was
  // opened.
  dbloginfree(login);
  return result;
}

int SybaseConnection::connect(std::string server, std::string user, std::string pw) {
  return connect(server.c_str(), user.c_str(), pw.c_str());
}

int SybaseConnection::disconnect() {
  int closed = 0;
  // The handle is closed only while the state says connected, so a repeated call on the same
  // object returns 0 without a second dbclose.
  if (commandIndex >= Connected && dbproc) {
    dbclose(dbproc);
    username.clear();
    password.clear();
    db.clear();
    closed = 1;
  }
  commandIndex = Initialized;
  dbproc = nullptr;
  loginGeneration = 0;
  return closed;
}

SybaseResultSet SybaseConnection::execute(const char* sql) {
  SybaseResultSet result;
  // The default result has no connection, so it reports failure and yields no sets or rows.
  if (!isConnected() || !sql) return result;
  // The mere presence of DEBUG_SQL switches the echo on, even with an empty value; it is looked up
  // at each call while verbose is off.
  if (SybUtils::isVerbose() || std::getenv("DEBUG_SQL")) {
    std::cout << "DEBUG_SQL: " << SybUtils::maskSecrets(sql) << std::endl;
  }
  clearLastResults();
  dbcmd(dbproc, sql);
  RETCODE rc = dbsqlexec(dbproc);
  // Counted even when the statement failed, and before the result is built, because its
  // constructor copies the counter. After a fresh login the first result holds 1; the second
  // execute() moves the counter to 2 and the first result stops being valid.
  ++commandIndex;
  return SybaseResultSet(this, rc);
}

SybaseResultSet SybaseConnection::execute(const std::string& sql) { return execute(sql.c_str()); }

void SybaseConnection::clearLastResults() {
  // At exactly Connected no command has been sent yet, so there are no rows to discard.
  if (commandIndex > Connected) dbcanquery(dbproc);
}

int SybaseConnection::isConnected() const { return commandIndex >= Connected ? 1 : 0; }
int SybaseConnection::getCommandIndex() const { return commandIndex; }
DBPROCESS* SybaseConnection::getDbProcess() const { return dbproc; }
std::string SybaseConnection::getUsername() const { return username; }
std::string SybaseConnection::getPassword() const { return password; }
std::string SybaseConnection::getDb() const { return db; }

void SybaseConnection::setErrorHandler(void (*handler)(const SybaseStatus&)) {
  errorHandler = handler;
}
void SybaseConnection::setMessageListener(SybaseMessageListener* l) { listener = l; }
SybaseMessageListener* SybaseConnection::getMessageListener() { return listener; }

int SybaseConnection::errHandler(DBPROCESS* /*proc*/, int severity, int dberr, int oserr,
                                 char* dberrstr, char* oserrstr) {
  if (listener) {
    listener->errorMessage(severity, dberr, oserr, dberrstr, oserrstr);
  } else if (errorHandler) {
    // The filter applies to the plain handler alone; a listener and the default listener receive
    // this notice too.
    if (dberr != SERVER_MESSAGES_SENT) {
      errorHandler(SybaseStatus(severity, dberr, oserr, dberrstr, oserrstr));
    }
  } else {
    defaultListener.errorMessage(severity, dberr, oserr, dberrstr, oserrstr);
  }
  // INT_CANCEL makes the DB-Library call that raised the error return its failure code, so callers
  // here see FAIL or a null handle and the program keeps running.
  return INT_CANCEL;
}

int SybaseConnection::msgHandler(DBPROCESS* /*proc*/, DBINT msgno, int msgstate, int severity,
                                 char* msgtext, char* srvname, char* procname, int line) {
  if (listener) {
    listener->infoMessage(msgno, msgstate, severity, msgtext, srvname, procname, line);
  } else if (errorHandler) {
    errorHandler(SybaseStatus(static_cast<long>(msgno), msgstate, severity, msgtext, srvname,
                              procname, line));
  } else {
    defaultListener.infoMessage(msgno, msgstate, severity, msgtext, srvname, procname, line);
  }
  // DB-Library expects 0 from a message handler.
  return 0;
}
