// Receiver of DB-Library's client errors and of the server's messages.
#pragma once

class SybaseMessageListener {
 public:
  // Client-library error. The texts may be null.
  virtual void errorMessage(int severity, int dberr, int oserr, char* dberrstr, char* oserrstr) = 0;
  // Server message, informational ones included. The texts may be null.
  virtual void infoMessage(int msgno, int msgstate, int severity, char* msgtext, char* srvname,
                           char* procname, int line) = 0;
  virtual ~SybaseMessageListener() = default;
};
