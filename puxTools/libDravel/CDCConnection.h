// A stand-alone check of the Client-Library road to the observations server: one
// fixed query over the header table, its rows printed, then the process ends.
#pragma once

#include <ctpublic.h>

class CDCConnection {
 public:
  CDCConnection();
  virtual ~CDCConnection();

  // Never returns: status 0 after a complete run, -1 after a fatal error. The
  // arguments are not used.
  [[noreturn]] void connect(int argc, char** argv);

  static CS_RETCODE csmsg_callback(CS_CONTEXT* context, CS_CLIENTMSG* message);
  static CS_RETCODE clientmsg_callback(CS_CONTEXT* context, CS_CONNECTION* connection,
                                       CS_CLIENTMSG* message);
  static CS_RETCODE servermsg_callback(CS_CONTEXT* context, CS_CONNECTION* connection,
                                       CS_SERVERMSG* message);
};
