// Writes every database library error and every server message as one INFO line of
// the data-client log. The business logic installs one for the whole process while
// it lives and frees it when it goes.
#pragma once

#include "SybaseMessageListener.h"

class CDCMessageListener : public SybaseMessageListener {
 public:
  CDCMessageListener();
  // "ERROR : " followed by the library's text.
  void errorMessage(int severity, int dberr, int oserr, char* dberrstr, char* oserrstr) override;
  // "INFO : " followed by the server's text, informational or not.
  void infoMessage(int msgno, int msgstate, int severity, char* msgtext, char* srvname,
                   char* procname, int line) override;
  ~CDCMessageListener() override;
};
