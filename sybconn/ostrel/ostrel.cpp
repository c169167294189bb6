// ostrel "<sql statement>": logs in to the test server, runs the batch and prints
// every result set. The login comes from the environment, never from the binary:
// OSTREL_SERVER (default TESTSRV), OSTREL_USER, OSTREL_PASSWORD.
#include <cstdlib>
#include <iostream>

#include "MyMessageListener.h"
#include "SybUtils.h"
#include "SybaseConnection.h"

namespace {
const char* const DEFAULT_SERVER = "TESTSRV";

const char* serverName() {
  const char* server = std::getenv("OSTREL_SERVER");
  return server && *server ? server : DEFAULT_SERVER;
}
}  // namespace

int main(int argc, char** argv) {
  std::cout << "Starting test." << std::endl;
  if (argc < 2) {
    std::cout << "Missing SQL statement." << std::endl;
    std::cout << "Usage: ostrel \"<sql statement>\"" << std::endl;
    std::exit(-1);
  }

  SybaseConnection connection;
  // Lives until the program ends; the library never frees a listener.
  SybaseConnection::setMessageListener(new MyMessageListener());

  if (!connection.connect(serverName(), std::getenv("OSTREL_USER"),
                          std::getenv("OSTREL_PASSWORD"))) {
    std::cout << "Failed to connect" << std::endl;
    return 1;
  }
  std::cout << "Connected to Sybase Server." << std::endl;
  SybUtils::executeAndDisplay(connection, argv[1]);
  connection.disconnect();
  return 0;
}
