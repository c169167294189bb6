// Hustrel: cleans up a media unit once it is written, or rolls a clean-up back.
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "hustrel.h"
#include "toolGlobals.h"

namespace {

// It runs asynchronously: write(2) and _exit(2) only.
char signalText[256];
size_t signalTextLength = 0;
volatile sig_atomic_t signalLogFd = -1;

void onSignal(int) {
  if (signalLogFd >= 0) {
    ssize_t n = write(signalLogFd, signalText, signalTextLength);
    (void)n;
  }
  ssize_t n = write(STDOUT_FILENO, signalText, signalTextLength);
  (void)n;
  _exit(toolDescription.tdSignalStatus);
}

}  // namespace

void installSignalHandler() {
  char text[MSG_SIZE] = "";
  msg_format(text, toolDescription.tdPrefix, toolDescription.tdNumMsgs, toolDescription.tdMsgs,
             toolDescription.tdSignalMessage);
  signalTextLength = static_cast<size_t>(snprintf(signalText, sizeof signalText, "%s\n", text));
  if (signalTextLength >= sizeof signalText) signalTextLength = sizeof signalText - 1;
  struct sigaction action = {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int main(int argc, char** argv) {
  int status = toolStart();
  // The skeleton's handler knows only a log named by the request.
  installSignalHandler();
  if (status == 0) status = parseCmdLine(argc, argv);
  if (status != 0) return toolExitStatus(status);
  printMessage(msg, MSG_LOG | MSG_SCREEN);
  status = mcInit();
  if (globals.gLogFp) signalLogFd = fileno(globals.gLogFp);
  if (status != 0) return toolExitStatus(status);
  status = globals.gRollback ? rollback() : process();
  int end = cleanup();
  signalLogFd = -1;
  return toolExitStatus(end != 0 ? end : status);
}
