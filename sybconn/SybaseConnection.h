// One login to a database server over DB-Library, and the process-wide routing of
// DB-Library's error and message callbacks.
#pragma once

// clang-format off
#include <sybfront.h>
#include <sybdb.h>
// clang-format on

#include <string>

#include "DefaultMessageListener.h"
#include "SybaseMessageListener.h"
#include "SybaseResultSet.h"
#include "SybaseStatus.h"

class SybaseConnection {
 public:
  static constexpr int NotInitialized = -2;  // DB-Library not yet initialised by this object
  static constexpr int Initialized = -1;     // initialised, no connection open
  static constexpr int Connected = 0;        // connected, no command sent yet

  SybaseConnection();
  // Deliberately leaves an open server connection open: copies share the handle,
  // so the owner calls disconnect() exactly once.
  virtual ~SybaseConnection();

  int connect(const char* server, const char* user, const char* pw);
  int connect(std::string server, std::string user, std::string pw);
  // 1 when an open connection was closed, else 0.
  int disconnect();

  SybaseResultSet execute(const char* sql);
  SybaseResultSet execute(const std::string& sql);

  int isConnected() const;
  int getCommandIndex() const;
  DBPROCESS* getDbProcess() const;
  std::string getUsername() const;
  std::string getPassword() const;
  std::string getDb() const;

  // Process-wide receivers, read at each callback; a listener wins over the handler.
  // Neither is owned; install them before connections are used from several threads.
  static void setErrorHandler(void (*handler)(const SybaseStatus&));
  static void setMessageListener(SybaseMessageListener* l);
  static SybaseMessageListener* getMessageListener();

 private:
  friend class SybaseResultSet;

  void clearLastResults();
  static int errHandler(DBPROCESS* proc, int severity, int dberr, int oserr, char* dberrstr,
                        char* oserrstr);
  static int msgHandler(DBPROCESS* proc, DBINT msgno, int msgstate, int severity, char* msgtext,
                        char* srvname, char* procname, int line);

  DBPROCESS* dbproc;
  int commandIndex;
  // Unique per successful login in the process (0: none). Results remember it, so a
  // result from before a reconnect never matches the new login's command counter.
  long loginGeneration;
  // dbinit and the callbacks are done once per object even when a disconnect() before
  // the first connect() has already moved commandIndex off NotInitialized.
  bool libInitialised;
  std::string username;
  std::string password;
  std::string db;  // the server name

  // Process-wide state, shared by all connections (no lock, by design).
  static void (*errorHandler)(const SybaseStatus&);
  static SybaseMessageListener* listener;
  static DefaultMessageListener defaultListener;
};
