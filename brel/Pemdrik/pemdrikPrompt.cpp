// Questions to the operator on the terminal.
#include <cstdio>
#include <cstring>

#include "gelderStr.h"
#include "pemdrik.h"
#include "toolGlobals.h"

bool promptText(const char* prompt, char* answer, int size) {
  char text[MSG_SIZE];
  snprintf(text, sizeof text, "%s", prompt);
  printMessage(text, MI_PROMPT);
  // One line of at most 4095 characters is read.
  return readToolAnswer(answer, size, 4096);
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
