// One client-library error or server message, as handed to an error handler.
// Built on the callback's stack: a handler copies what it wants to keep.
#pragma once

#include <string>

class SybaseStatus {
 public:
  // Client-library error.
  SybaseStatus(int severity, int dberr, int oserr, const char* dberrstr, const char* oserrstr);
  // Server message.
  SybaseStatus(long msgno, int msgstate, int severity, const char* msgtext, const char* srvname,
               const char* procname, int line);

  unsigned short isServerError() const { return msgno != 0; }
  int errorCode() const { return isServerError() ? msgno : dberr; }
  const char* errorMessage() const { return isServerError() ? msgtext.c_str() : dberrstr.c_str(); }
  int severity() const { return isServerError() ? srvSeverity : dbLibSeverity; }
  std::string serverName() const { return srvname; }

  int dbLibSeverity;
  int dberr;
  int oserr;  // -1: none
  std::string dberrstr;
  std::string oserrstr;
  int msgno;  // never 0 for a real server message
  int msgstate;
  int srvSeverity;
  std::string msgtext;
  std::string srvname;
  std::string procname;
  int line;
};
