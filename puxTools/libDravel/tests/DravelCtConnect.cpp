// Runs the Client-Library test connection, which ends the process itself.
#include "CDCConnection.h"

int main(int argc, char* argv[]) {
  CDCConnection connection;
  connection.connect(argc, argv);
}
