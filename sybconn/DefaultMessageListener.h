// The receiver used when a program installs neither a listener nor an error handler:
// client errors always go to standard error, server messages only when verbose.
#pragma once

#include "SybaseMessageListener.h"

class DefaultMessageListener : public SybaseMessageListener {
 public:
  void errorMessage(int severity, int dberr, int oserr, char* dberrstr, char* oserrstr) override;
  void infoMessage(int msgno, int msgstate, int severity, char* msgtext, char* srvname,
                   char* procname, int line) override;
};
