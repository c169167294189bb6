// Tesbrin: prepares a queued media unit for writing, or rolls a preparation back.
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "tesbrin.h"
#include "toolGlobals.h"

namespace {

// Asynchronous: it only notes the stop and kills the terminal; the main flow reports,
// rolls back and exits, so that no library call is cut in half.
void onSignal(int) {
  globals.gScriptKill = 1;
  pid_t terminal = globals.gScriptProcessId;
  if (terminal > 0) kill(terminal, SIGKILL);
}

}  // namespace

void installSignalHandler() {
  struct sigaction action = {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  // Restarted calls keep the library's reads whole; the wait ends with the terminal.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

void stopIfSignalled() {
  if (!globals.gScriptKill) return;
  msg_clear(msg);
  formatMessage(toolDescription.tdSignalMessage);
  printMessage(msg, MSG_LOG | MSG_SCREEN);
  // Before initialisation is complete nothing is known well enough to undo.
  if (globals.gInitialised) rollback();
  exit(toolDescription.tdSignalStatus);
}

int main(int argc, char** argv) {
  int status = toolStart();
  installSignalHandler();
  if (status == 0) status = parseCmdLine(argc, argv);
  if (status != 0) return toolExitStatus(status);
  printMessage(msg, MSG_LOG | MSG_SCREEN);
  status = mpInit();
  stopIfSignalled();
  if (status != 0) return toolExitStatus(status);
  if (globals.gRollback) {
    status = rollback();
  } else {
    status = process();
    stopIfSignalled();
    if (status != 0) rollback();
  }
  stopIfSignalled();
  int end = mpCleanup();
  return end != 0 ? end : (status < 0 || status == 11 ? status : 0);
}
