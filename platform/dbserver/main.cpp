// dbserver: the stand-in database server, a TDS 5.0 server over SQLite.
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "CommandLine.h"
#include "Commands.h"

namespace {
// One text serves both uses: it goes to standard output when help was asked for, and to standard
// error when the command is missing or unknown. A new option of a command has to be added here by
// hand.
const char* USAGE =
    "usage: dbserver <command> [options]\n"
    "\n"
    "A TDS 5.0 database server over one SQLite file, for development and tests.\n"
    "\n"
    "commands:\n"
    "  init --data DIR [--schema FILE]... [--schema-dir DIR]\n"
    "      Create a fresh data directory and load the schema files (default: every\n"
    "      *.sql of the schema directory, in name order). DIR must not exist or be\n"
    "      empty.\n"
    "  serve --data DIR --logins FILE [--host ADDR] [--port N] [--port-file FILE]\n"
    "        [--name SERVERNAME] [--busy-timeout MS] [--login-timeout MS]\n"
    "        [--result-memory MIB]\n"
    "        [--test-hooks] [--exit-with-stdin]\n"
    "      Serve DIR over TDS 5.0 on ADDR (default 127.0.0.1). --port 0 (the default)\n"
    "      picks a free port; --port-file receives the port once the server listens.\n"
    "      The logins file must be owner-only (chmod 600). SIGINT or SIGTERM stop\n"
    "      the server; open transactions are rolled back. SERVERNAME appears in\n"
    "      server messages and @@servername. --busy-timeout: how long a statement\n"
    "      waits for another session's lock before failing with 1205 (default\n"
    "      10000). --login-timeout: how long a connection may take to log in\n"
    "      before it is closed (default 5000). --result-memory: how much of\n"
    "      its result rows a statement may hold (the rows read ahead, one streamed\n"
    "      row) before it fails with 701 (default 256). --test-hooks enables the\n"
    "      statement journal (DIR/journal.log) and the fault procedures sp_dbs_fail\n"
    "      and sp_dbs_kill. --exit-with-stdin stops the server when its standard\n"
    "      input is closed, so that it never outlives a supervising process.\n"
    "  add-login --logins FILE [--iterations N] USER [DEFAULTDB]\n"
    "      Add or replace a login. The password is read from standard input (one\n"
    "      line) and stored as a salted hash; DEFAULTDB defaults to master.\n"
    "  help\n"
    "      Show this text.\n";
}  // namespace

// The exit status tells a caller what happened: 0 for help, 2 for a wrong command line, 1 for a
// command that failed with another exception, and otherwise whatever the command returned.
int main(int argc, char** argv) {
  // SQLite's memory statistics take one process-wide mutex on every allocation, which
  // serialises the sessions; nothing here reads them. Set before any thread starts.
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  // This check has to come before argv[1] is made into a string, and it also guarantees that argc
  // - 2 below is not negative.
  if (argc < 2) {
    std::fputs(USAGE, stderr);
    return 2;
  }
  std::string command = argv[1];
  bool help = command == "help" || command == "-h";
  // The whole command line is searched, so "dbserver serve --help" shows the text and starts no
  // server. It also means that --help cannot be given as the value of an option. The short -h
  // counts only in place of the command.
  for (int i = 1; i < argc; ++i) help = help || std::strcmp(argv[i], "--help") == 0;
  if (help) {
    std::fputs(USAGE, stdout);
    return 0;
  }
  try {
    // The program name and the command are cut off, so each command function sees its own
    // arguments from index 0.
    if (command == "init") return dbs::tds::initCommand(argc - 2, argv + 2);
    if (command == "serve") return dbs::tds::serveCommand(argc - 2, argv + 2);
    if (command == "add-login") return dbs::tds::addLoginCommand(argc - 2, argv + 2);
    std::fprintf(stderr, "dbserver: unknown command %s\n\n%s", command.c_str(), USAGE);
    return 2;
  } catch (const dbs::tds::UsageError& e) {
    // The handler for usage errors stands before the general one because the first matching
    // handler is taken. It adds the hint to --help and returns 2, so that a mistyped option can be
    // told from a failure at run time.
    std::fprintf(stderr, "dbserver %s: %s\n(see dbserver --help)\n", command.c_str(), e.what());
    return 2;
  } catch (const std::exception& e) {
    // Failures of the command itself end here, with the command named in front of the message and
    // without the hint, as the usage text would not help.
    std::fprintf(stderr, "dbserver %s: %s\n", command.c_str(), e.what());
    return 1;
  }
}
