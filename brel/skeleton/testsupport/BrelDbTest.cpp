/*
 * Sets up the database side of a test: a credentials file for the tool, a count of the sessions
 * logged in under an application name, and a client process that occupies such a name. holder
 * polls connections, so that it normally returns once its login is visible on the server.
 */
#include "BrelDbTest.h"

#include <gtest/gtest.h>

#include <vector>

#include "DbrcHome.h"
#include "Files.h"
#include "WaitFor.h"

namespace breltest {

void writeDbrc(const std::string& path, testsupport::DbServer& server) {
  testsupport::writeFile(path,
                         "TESTSRV brel " + server.user() + " " +
                             testsupport::DbrcHome::encipher(server.password()) + "\n",
                         0600);
}

int connections(testsupport::DbServer& server, const std::string& name) {
  auto rows =
      server.query("select count(*) from master..sysprocesses where program_name = '" + name + "'");
  return std::stoi(rows.empty() ? "" : rows.front());
}

std::unique_ptr<testsupport::ChildProcess> holder(testsupport::DbServer& server,
                                                  const std::string& name) {
  testsupport::ChildProcess::Options o;
  // At end of input tsql would quit and give the name up; an open stdin keeps it connected.
  o.keepStdinOpen = true;
  auto child = std::make_unique<testsupport::ChildProcess>(
      std::vector<std::string>{"/usr/bin/tsql", "-S", "TESTSRV", "-U", server.user(), "-P",
                               server.password(), "-a", name},
      o);
  EXPECT_TRUE(testsupport::waitFor([&] { return connections(server, name) == 1; })) << name;
  return child;
}

}  // namespace breltest
