// Olgrane: registers the files of a media request's stage directory as media file
// rows ready to be queued, verifies them on request, or rolls them back.
#include <cstdio>

#include "olgrane.h"
#include "toolGlobals.h"

int main(int argc, char** argv) {
  int status = toolStart();
  if (status == 0) status = parseCmdLine(argc, argv);
  if (status != 0) return toolExitStatus(status);
  printMessage(msg, MSG_LOG | MSG_SCREEN);
  status = miInit();
  if (status != 0) return toolExitStatus(status);
  if (globals.gRollback) {
    status = rollback();
  } else if (globals.gFileName[0]) {
    char start[2 * MI_PATH_SIZE];
    snprintf(start, sizeof start, "%s/%s", globals.gDataStage, globals.gFileName);
    status = ingest(start);
  } else {
    status = ingest(globals.gDataStage);
  }
  if (status == 0 && globals.gFull) status = verify(globals.gDataStage);
  int end = miCleanup();
  return toolExitStatus(end != 0 ? end : status);
}
