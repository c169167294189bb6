// Tesbrin: prepares a queued media unit for writing, or rolls a preparation back.
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "tesbrin.h"
#include "toolGlobals.h"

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
  installDeferredSignalHandler(&globals.gScriptKill, &globals.gScriptProcessId);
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
