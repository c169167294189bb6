// Hustrel: cleans up a media unit once it is written, or rolls a clean-up back.
#include "hustrel.h"
#include "toolGlobals.h"

int main(int argc, char** argv) {
  int status = toolStart();
  if (status == 0) status = parseCmdLine(argc, argv);
  if (status != 0) return toolExitStatus(status);
  printMessage(msg, MSG_LOG | MSG_SCREEN);
  status = mcInit();
  if (status != 0) return toolExitStatus(status);
  status = globals.gRollback ? rollback() : process();
  int end = cleanup();
  return toolExitStatus(end != 0 ? end : status);
}
