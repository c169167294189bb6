/*
 * Prints DB-Library's client errors and the server's messages to standard error as plain text,
 * flushing after each one; server messages depend on the verbose flag, client errors do not.
 */
#include "DefaultMessageListener.h"

#include <iostream>

#include "SybUtils.h"  // also DB-Library's DBNOERR

namespace {
// Sybase passes DBNOERR (-1) when no OS error is involved; FreeTDS passes 0 ("Success").
bool hasOsError(int oserr) { return oserr != DBNOERR && oserr != 0; }

// The listener interface allows null texts, and streaming a null char pointer is undefined
// behaviour.
const char* orEmpty(const char* text) { return text ? text : ""; }
}  // namespace

void DefaultMessageListener::errorMessage(int /*severity*/, int /*dberr*/, int oserr,
                                          char* dberrstr, char* oserrstr) {
  std::cerr << "DB-Library error:\n\t" << orEmpty(dberrstr) << "\n";
  if (hasOsError(oserr)) {
    std::cerr << "Operating-system error:\n\t" << orEmpty(oserrstr) << "\n";
  }
  std::cerr.flush();
}

void DefaultMessageListener::infoMessage(int msgno, int msgstate, int severity, char* msgtext,
                                         char* srvname, char* procname, int line) {
  if (!SybUtils::isVerbose()) return;
  std::cerr << "Msg " << msgno << ", Level " << severity << ", State " << msgstate << "\n";
  // Null or empty names are left out, so the line shows only the parts that were supplied.
  if (srvname && *srvname) std::cerr << "Server '" << srvname << "', ";
  if (procname && *procname) std::cerr << "Procedure '" << procname << "', ";
  if (line > 0) std::cerr << "Line " << line;
  std::cerr << "\n\t" << orEmpty(msgtext) << "\n";
  std::cerr.flush();
}
