// What the media and volume tools' tests share over the stand-in database server: the
// credentials file the tools read, the count of connections under an application name
// and an independent holder of such a name. Link the CMake target brel_db_testsupport.
#pragma once

#include <memory>
#include <string>

#include "ChildProcess.h"
#include "DbServer.h"

namespace breltest {

// path as the tools' credentials file: server TESTSRV, database brel, the server's
// login with its password enciphered.
void writeDbrc(const std::string& path, testsupport::DbServer& server);

int connections(testsupport::DbServer& server, const std::string& name);

// FreeTDS's own client connected under name until it is stopped.
std::unique_ptr<testsupport::ChildProcess> holder(testsupport::DbServer& server,
                                                  const std::string& name);

}  // namespace breltest
