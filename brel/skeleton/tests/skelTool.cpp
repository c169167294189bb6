// A tool built on the skeleton for its tests. Modes:
//   route <type> <open log 0|1> <verbose 0|1>   prints message 2 with that type
//   letters <crc>                                 the eight letters of a CRC
//   appname <media id> <prefix> <name>            composeDbAppName(prefix, name)
//   unique <media id> <pattern> <expected>        initialises as "sk<id>", then checks
//   reconnect <media id> <go file>                reconnects once <go file> exists
//   wait <media id>                               initialises, records action "S", waits
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "am.h"
#include "crc.h"
#include "dbWrapper.h"
#include "toolGlobals.h"

namespace {

const MSG skMsgs[] = {
    {7, "Quit a user's request."},
    {5, "Skeltool handling signal."},
    {4, "spid %d as %s"},
    {3, "ready"},
    {2, "the test message"},
    {1, "%s"},
    {0, "Successful execution."},
    {-1, "Error: AM library error."},
    {-4, "Error: SYBASE DB library error."},
    {-5, "Error: Hulm DB library error."},
    {-8, "Error: Memory allocation failure."},
    {-15, "Error: Skeltool already running.\nOnly one is permitted per media ID."},
    {-17, "Error: System call failed."},
};

// This connection's server process and application name.
void printSession() {
  int spid = -1;
  char name[64] = "";
  dbcanquery(globals.gDbProc1);
  if (dbcmd(globals.gDbProc1,
            "select spid, program_name from master..sysprocesses where spid = @@spid") != FAIL &&
      dbsqlexec(globals.gDbProc1) != FAIL && dbresults(globals.gDbProc1) == SUCCEED &&
      dbnextrow(globals.gDbProc1) == REG_ROW) {
    db_intdata(globals.gDbProc1, 1, &spid);
    db_stringdata(globals.gDbProc1, 2, name, sizeof name);
  }
  dbcanquery(globals.gDbProc1);
  formatMessage(4, spid, name);
  printMessage(msg, MSG_SCREEN);
}

int route(char** argv) {
  if (atoi(argv[3]) != 0) globals.gLogFp = fopen("Skeltool.log", "a");
  globals.gVerbose = atoi(argv[4]) != 0;
  formatMessage(2);
  printMessage(msg, atoi(argv[2]));
  if (globals.gLogFp) fclose(globals.gLogFp);
  globals.gLogFp = nullptr;
  return 0;
}

int appname(char** argv) {
  globals.gMediaId = atoi(argv[2]);
  if (amInit() != 0) return -1;
  char application[APP_NAME_SIZE];
  int rc = composeDbAppName(argv[3], argv[4], application);
  if (rc == 0) printf("%s\n", application);
  return rc;
}

int unique(char** argv) {
  globals.gMediaId = atoi(argv[2]);
  std::string own = "sk" + std::to_string(globals.gMediaId);
  UNIQUE_CHECK checks[] = {{own.c_str(), 1}, {argv[3], atoi(argv[4])}};
  return toolInit(own.c_str(), checks, 2);
}

int reconnect(char** argv) {
  globals.gMediaId = atoi(argv[2]);
  int rc = toolInit("skreconnect", nullptr, 0);
  if (rc != 0) return rc;
  printSession();
  // Bounded: the test creates the file once it has dropped the session.
  for (int i = 0; i < 1000 && access(argv[3], F_OK) != 0; ++i) usleep(10000);
  rc = checkDbProc(&globals.gDbProc1);
  if (rc != 0) return rc;
  printSession();
  return 0;
}

int waitForSignal(char** argv) {
  globals.gMediaId = atoi(argv[2]);
  int rc = toolInit("skwait", nullptr, 0);
  if (rc == 0) rc = recordAction(globals.gMediaId, nullptr, "S");
  if (rc != 0) return rc;
  formatMessage(3);
  printMessage(msg, MSG_LOG | MSG_SCREEN);
  // Bounded: the test's signal ends the run long before.
  for (int i = 0; i < 3000; ++i) usleep(10000);
  return 0;
}

int run(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "route" && argc == 5) return route(argv);
  if (mode == "letters" && argc == 3) {
    char letters[9];
    crcLetters(static_cast<unsigned>(strtoul(argv[2], nullptr, 10)), letters);
    printf("%s\n", letters);
    return 0;
  }
  if (mode == "appname" && argc == 5) return appname(argv);
  if (mode == "unique" && argc == 5) return unique(argv);
  if (mode == "reconnect" && argc == 4) return reconnect(argv);
  if (mode == "wait" && argc == 3) return waitForSignal(argv);
  return 7;
}

}  // namespace

const TOOL_DESCRIPTION toolDescription = {
    "Skeltool",
    "Skeltool version 1.0",
    "sk",
    skMsgs,
    sizeof skMsgs / sizeof skMsgs[0],
    7,
    -1,
    -5,
    -4,
    -15,
    -17,
    -8,
    5,
    5,
};

int main(int argc, char** argv) {
  int status = toolStart();
  if (status == 0) {
    msg_clear(msg);
    status = run(argc, argv);
  }
  int end = cleanup();
  if (status == 0) status = end;
  return toolExitStatus(status);
}
