/*
 * Turns the command line into the settings that the rest of the server reads. Fields start from
 * the defaults in their declarations; parse() overwrites them option by option and then checks
 * what must be given together. After an error the fields set so far keep their new values, and
 * main() ends the program whenever parse() returns anything but 0.
 */
#include "ServerOptions.h"

#include <cstdlib>

// The defaults named in this text are typed by hand, so change them together with the initialisers
// in ServerOptions.
const char* ServerOptions::usage() {
  return "Usage: kesmoServer --root DIR [options]\n"
         "Stand-in archive server: keeps files under DIR/<disk id>/<file id>/<version>/<name>\n"
         "and answers libkesmo's retrieve, archive, restore and status commands over HTTP.\n"
         "\n"
         "  --root DIR              archive tree (created when missing)\n"
         "  --bind HOST             address to listen on (default 127.0.0.1)\n"
         "  --port N                port (default 0: any free port)\n"
         "  --port-file FILE        write the port chosen into FILE once listening\n"
         "  --host-id ID            host id the server reports (default kest1)\n"
         "  --domain NAME           domain recorded for the host (default kest1.main)\n"
         "  --disk ID               disk of archived and restored files (default KEST01)\n"
         "  --refuse FILE_ID        refuse every request for this file (repeatable)\n"
         "  --delay FILE_ID=SECS    answer requests for this file SECS late (repeatable)\n"
         "  --test-control          accept POST /control?refuse=ID&bad=ID&delay=ID=SECS&clear=1\n"
         "  --request-log FILE      append one line per request received\n"
         "  --db-server NAME        record stored files in kest..kest_files, kest_disks and\n"
         "                          kest_hosts of this database server (freetds.conf name)\n"
         "  --db-user USER          database login; the password is read from the\n"
         "  --db-password-file FILE first line of FILE, else from $KESMO_DB_PASSWORD\n"
         "  --db-sync               record every file of the tree at start-up\n"
         "  --help                  this text\n";
}

int ServerOptions::parse(int argc, char** argv, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    // Help ends parsing at once, so it works without --root. An error in an earlier option is
    // still reported first.
    if (option == "--help" || option == "-h") return 1;
    // Options without a value are handled before the next argument is taken as one; otherwise
    // "--test-control --root DIR" would use up --root as a value.
    if (option == "--test-control") {
      testControl = true;
      continue;
    }
    if (option == "--db-sync") {
      dbSync = true;
      continue;
    }
    if (i + 1 >= argc) {
      error = "option " + option + " needs a value";
      return -1;
    }
    const std::string value = argv[++i];
    if (option == "--root") {
      root = value;
    } else if (option == "--bind") {
      bindHost = value;
    } else if (option == "--port") {
      char* end = nullptr;
      const long number = std::strtol(value.c_str(), &end, 10);
      // "80x" stops short of the terminator, and a number too large for long is clamped to a value
      // above 65535, so both are refused. Empty text needs its own test: strtol gives 0 for it,
      // which would mean any free port.
      if (value.empty() || *end != '\0' || number < 0 || number > 65535) {
        error = "invalid port " + value;
        return -1;
      }
      port = static_cast<int>(number);
    } else if (option == "--port-file") {
      portFile = value;
    } else if (option == "--host-id") {
      hostId = value;
    } else if (option == "--domain") {
      domain = value;
    } else if (option == "--disk") {
      disk = value;
    } else if (option == "--refuse") {
      refuse.push_back(value);
    } else if (option == "--delay") {
      // Kept as text; main() passes it to TestControl::parseDelay(), which also serves /control.
      delays.push_back(value);
    } else if (option == "--request-log") {
      requestLog = value;
    } else if (option == "--db-server") {
      dbServer = value;
    } else if (option == "--db-user") {
      dbUser = value;
    } else if (option == "--db-password-file") {
      dbPasswordFile = value;
    } else {
      error = "unknown option " + option;
      return -1;
    }
  }
  // Checked after the loop, since the options may come in any order.
  if (root.empty()) {
    error = "--root is required";
    return -1;
  }
  if (!dbServer.empty() && dbUser.empty()) {
    error = "--db-server needs --db-user";
    return -1;
  }
  return 0;
}
