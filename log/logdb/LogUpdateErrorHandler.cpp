#include <cstdio>

#include "LogUpdate.h"

namespace {

// 921 (database not yet recovered), 20009 (server unavailable) and 20017 (unexpected
// end of file) mean the link is gone; FreeTDS also reports a dropped link as 20004
// (read failed) or 20006 (write failed), and every later call on it as 20047 (dead
// process).
bool isLostConnection(int code) {
  return code == 921 || code == 20009 || code == 20017 || code == 20004 || code == 20006 ||
         code == 20047;
}

}  // namespace

void LogUpdateBatchErrorHandler(const SybaseStatus& status) {
  if (isLostConnection(status.msgno != 0 ? status.msgno : status.dberr))
    glob_lost_connection_error = 1;
}

void LogUpdateErrorHandler(const SybaseStatus& status) {
  const bool serverMessage = status.msgno != 0;
  const int code = serverMessage ? status.msgno : status.dberr;
  const int severity = serverMessage ? status.srvSeverity : status.dbLibSeverity;
  const std::string& text = serverMessage ? status.msgtext : status.dberrstr;
  if (severity != 0) {
    // The status holds copies of the library's texts: a null text arrives empty.
    std::printf("%s Error number: %d %s Severity: %d", status.srvname.c_str(), code, text.c_str(),
                severity);
    std::fflush(stdout);
  }
  if (isLostConnection(code)) glob_lost_connection_error = 1;
}
