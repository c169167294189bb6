// Prints every client-library error and server message of an ostrel run.
#pragma once

#include "SybaseMessageListener.h"

class MyMessageListener : public SybaseMessageListener {
 public:
  void errorMessage(int severity, int dberr, int oserr, char* dberrstr, char* oserrstr) override;
  void infoMessage(int msgno, int msgstate, int severity, char* msgtext, char* srvname,
                   char* procname, int line) override;
};
