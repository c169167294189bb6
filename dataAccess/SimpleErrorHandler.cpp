/*
 * Skips statuses of severity 0 and logs any other as one line with server, error number, message
 * and severity.
 */
#include "SimpleErrorHandler.h"

#include "SybaseStatus.h"
#include "ZelLog.h"

namespace Tolmar {

void SimpleErrorHandler(const SybaseStatus& status) {
  if (status.severity() == 0) return;
  const std::string server = status.serverName();
  ZEL_LOG_ERROR("%s Error number: %d %s Severity: %d", server.c_str(), status.errorCode(),
                status.errorMessage(), status.severity());
}

}  // namespace Tolmar
