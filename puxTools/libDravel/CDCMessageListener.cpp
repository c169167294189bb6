#include "CDCMessageListener.h"

#include <log4cplus/loggingmacros.h>

#include "DravelLogger.h"

namespace {

const char* orEmpty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

CDCMessageListener::CDCMessageListener() {}

CDCMessageListener::~CDCMessageListener() {}

// Database errors are logged at INFO too: the connection library's callback decides
// what becomes of the failed command.
void CDCMessageListener::errorMessage(int /*severity*/, int /*dberr*/, int /*oserr*/,
                                      char* dberrstr, char* /*oserrstr*/) {
  LOG4CPLUS_INFO(dravelLogger(), "ERROR : " << orEmpty(dberrstr));
}

void CDCMessageListener::infoMessage(int /*msgno*/, int /*msgstate*/, int /*severity*/,
                                     char* msgtext, char* /*srvname*/, char* /*procname*/,
                                     int /*line*/) {
  LOG4CPLUS_INFO(dravelLogger(), "INFO : " << orEmpty(msgtext));
}
