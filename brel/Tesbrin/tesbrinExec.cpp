// Runs the preparation command as a child, without a shell, and waits for it. The
// child's process id is recorded so that a signal can stop it.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "tesbrin.h"
#include "toolChild.h"
#include "toolGlobals.h"

namespace {

constexpr size_t MAX_ARGS = 50;

void reportNotStarted(const char* name) {
  formatMessage(-13, name);
  printMessage(msg, MSG_LOG | MSG_SCREEN);
}

}  // namespace

int execCommand(const std::vector<std::string>& command) {
  size_t count = command.size() < MAX_ARGS ? command.size() : MAX_ARGS;
  std::string shown;
  std::vector<char*> argv;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) shown += command[i] + " ";
    argv.push_back(const_cast<char*>(command[i].c_str()));
  }
  argv.push_back(nullptr);
  const char* name = command[0].c_str();
  formatMessage(13, name, shown.c_str());
  printMessage(msg, MSG_LOG);
  if (globals.gScriptKill) return 0;
  pid_t child = toolChildStart(argv.data(), true, 255, reportNotStarted);
  if (child < 0) {
    reportNotStarted(name);
    return -25;
  }
  globals.gScriptProcessId = child;
  // A signal that came between the check and the fork finds no pid yet.
  if (globals.gScriptKill) kill(child, SIGKILL);
  int status = 0;
  pid_t waited = toolChildWait(child, &status);
  globals.gScriptProcessId = -1;
  if (waited < 0) {
    formatMessage(MSG_SYSTEM_ERROR, name);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    return -25;
  }
  if (WIFSIGNALED(status)) {
    formatMessage(-10, name);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    return -25;
  }
  if (WEXITSTATUS(status) != 0) {
    formatMessage(-11, name, WEXITSTATUS(status) - 256);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    return -25;
  }
  return 0;
}
