// Questions to the operator on the terminal.
#include <cstdio>
#include <cstring>

#include "gelderStr.h"
#include "pemdrik.h"
#include "toolGlobals.h"

namespace {
// One line of at most 4095 characters, every newline removed, blanks trimmed; empty,
// and false, at the end of input.
bool readAnswer(char* line, int size) {
  line[0] = '\0';
  if (!fgets(line, size, stdin)) {
    line[0] = '\0';
    return false;
  }
  char* out = line;
  for (char* in = line; *in; ++in)
    if (*in != '\n') *out++ = *in;
  *out = '\0';
  strfit(line);
  return true;
}
}  // namespace

bool promptText(const char* prompt, char* answer, int size) {
  char text[MSG_SIZE];
  snprintf(text, sizeof text, "%s", prompt);
  printMessage(text, MI_PROMPT);
  char line[4096];
  bool answered = readAnswer(line, sizeof line);
  snprintf(answer, size, "%s", line);
  return answered;
}

bool promptYes(const char* prompt) {
  char answer[4096];
  promptText(prompt, answer, sizeof answer);
  return answer[0] == 'Y' || answer[0] == 'y';
}

bool promptQuit() {
  char answer[4096];
  // Input that has ended cannot answer "no" for ever: it quits.
  if (!promptText("Quit (Y/N)? ", answer, sizeof answer)) return true;
  return answer[0] == 'Y' || answer[0] == 'y';
}
