// Varnock: packs the registered files of a media request into units of its media
// type, queues them for preparation, or rolls queued units back.
#include <cstdlib>

#include "mqUnits.h"
#include "mqVersion.h"
#include "toolGlobals.h"

int main(int argc, char** argv) {
  int status = toolStart();
  if (status == 0) {
    globals.gCmdLineArgs = static_cast<char*>(calloc(MQ_PATH_SIZE, 1));
    if (!globals.gCmdLineArgs) {
      formatMessage(-11);
      printMessage(msg, MSG_LOG | MSG_SCREEN);
      status = -11;
    }
  }
  if (status == 0) status = parseArgs(CMD_LINE_ARGS, argc - 1, argv + 1);
  if (status != 0) return toolExitStatus(status);
  printMessage(msg, MSG_LOG | MSG_VERBOSE);
  status = mqInit();
  if (status == 0) status = globals.gRollback ? rollback() : process();
  int end = cleanup();
  free(globals.gCmdLineArgs);
  free(globals.gDbArgs);
  return toolExitStatus(status != 0 ? status : end);
}
