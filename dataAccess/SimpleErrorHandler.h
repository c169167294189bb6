// The database error handler that explicit-login service connections install
// process-wide: every client error and server message above severity 0 becomes an
// ERROR log line.
#pragma once

class SybaseStatus;

namespace Tolmar {

void SimpleErrorHandler(const SybaseStatus& status);

}  // namespace Tolmar
