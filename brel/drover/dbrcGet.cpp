/*
 * Finds a login in two stages: the credentials file is searched first, and the terminal is asked
 * only when no line matches and the caller is not in batch mode. Failures travel up as negative
 * statuses with their text in db_msg, and both output pointers are then null. While the password
 * is typed, the terminal's settings are shared with a signal handler, so that an interrupt does
 * not leave echo off.
 */
#include "dbrc.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <vector>
#include <unistd.h>

#include "dbMessage.h"
#include "gelderStr.h"
#include "stcheckdbrc.h"
#include "stcrypt.h"

namespace {

// Lines longer than this are read as several, as the file format has always had it.
constexpr int LINE_SIZE = 256;
constexpr int MAX_TOKENS = 20;
// Longest answer kept at a prompt; the rest of the line is discarded.
constexpr int ANSWER_SIZE = 256;
constexpr int CLEAR_SIZE = 256;

// The terminal as it was before the password prompt, for the interrupt handler.
struct termios savedTerminal;
// Raised only once savedTerminal is filled; the handler tests it before using that copy.
volatile sig_atomic_t terminalSaved = 0;

// Handles SIGINT and SIGQUIT during the password prompt. It keeps to tcsetattr and _exit, which a
// signal handler may call; _exit ends the process with status 0, without flushing stdio or running
// exit handlers.
void restoreEchoAndExit(int) {
  if (terminalSaved) {
    struct termios t = savedTerminal;
    t.c_lflag |= ECHO;
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
  }
  _exit(0);
}

std::string dbrcPath() {
  const char* home = getenv("HOME");
  return home ? std::string(home) + "/.dbrc" : std::string("./.dbrc");
}

void wipe(char* text, size_t size) {
  // Writes through a volatile pointer are not optimized away, although the buffer may never be
  // read again.
  volatile char* p = text;
  for (size_t i = 0; i < size; ++i) p[i] = '\0';
}

// Reads one line of standard input, keeping at most ANSWER_SIZE - 1 characters.
void readAnswer(char* answer) {
  int n = 0;
  int c;
  // Reading goes on to the line's end even when answer is full, or the rest would become the
  // answer to the next prompt. End of input ends the answer like a newline.
  while ((c = getchar()) != EOF && c != '\n') {
    if (n < ANSWER_SIZE - 1) answer[n++] = static_cast<char>(c);
  }
  answer[n] = '\0';
}

// Finds the first line naming server and database; 1 with user and stored field,
// 0 when none, -9 when the file must not be read.
int searchFile(const char* server, const char* database, std::string& user, std::string& field) {
  std::string path = dbrcPath();
  std::string check;
  if (stcheckdbrc(path, check) < 0) {
    struct stat s;
    if (stat(path.c_str(), &s) != 0) return 0;  // cannot be examined: as if absent
    db_format_message(-9);
    msg_append(db_msg, check.c_str());
    return -9;
  }
  FILE* fp = fopen(path.c_str(), "r");
  if (!fp) return 0;
  char line[LINE_SIZE];
  int found = 0;
  while (!found && fgets(line, sizeof line, fp)) {
    char* tokens[MAX_TOKENS];
    int count = 0;
    strtokens(line, MAX_TOKENS, tokens, &count);
    // The count is tested first because tokens past it are not set. Tokens after the fourth are
    // ignored.
    if (count >= 4 && strcmp(tokens[0], server) == 0 && strcmp(tokens[1], database) == 0) {
      user = tokens[2];
      field = tokens[3];
      found = 1;
    }
  }
  wipe(line, sizeof line);
  fclose(fp);
  return found;
}

int terminalError() {
  db_format_message(MSG_SYSTEM_ERROR, "stdin");
  return -5;
}

// On failure a text already allocated stays in *username; dbrc_get frees it and nulls both
// pointers.
int prompt(const char* server, const char* database, char** username, char** password) {
  fprintf(stderr, "Enter information for database %s on server %s\n", database, server);
  fprintf(stderr, "Username: ");
  fflush(stderr);
  char answer[ANSWER_SIZE];
  readAnswer(answer);
  *username = strsav(answer);
  if (!*username) {
    db_format_message(-6);
    return -6;
  }
  struct termios t;
  if (tcgetattr(STDIN_FILENO, &t) != 0) return terminalError();
  savedTerminal = t;
  terminalSaved = 1;
  struct sigaction restore = {};
  restore.sa_handler = restoreEchoAndExit;
  sigemptyset(&restore.sa_mask);
  struct sigaction oldInt, oldQuit;
  // The handlers are in place before echo goes off, and the old ones return only after set_echo
  // has run.
  sigaction(SIGINT, &restore, &oldInt);
  sigaction(SIGQUIT, &restore, &oldQuit);
  fprintf(stderr, "Password: ");
  fflush(stderr);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  int result = 0;
  // TCSAFLUSH drops input typed but not yet read, so keys struck before echo went off do not
  // become part of the password.
  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &t) != 0) {
    result = terminalError();
  } else {
    readAnswer(answer);
    if (set_echo() != 0) result = -5;
    // The user's own newline was not echoed.
    fprintf(stderr, "\n");
    if (result == 0) {
      *password = strsav(answer);
      if (!*password) {
        db_format_message(-6);
        result = -6;
      }
    }
  }
  wipe(answer, sizeof answer);
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  terminalSaved = 0;
  return result;
}

}  // namespace

int set_echo() {
  struct termios t;
  if (tcgetattr(STDIN_FILENO, &t) != 0) return terminalError();
  t.c_lflag |= ECHO;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &t) != 0) return terminalError();
  return 0;
}

int dbrc_get(const char* server, const char* database, int batch, char** username,
             char** password) {
  *username = nullptr;
  *password = nullptr;
  if (!server) server = "SYBASE";
  if (!database) database = "-";
  std::string user;
  std::string field;
  int found = searchFile(server, database, user, field);
  if (found < 0) return found;
  if (found) {
    char clear[CLEAR_SIZE] = "";
    std::vector<char> in(field.begin(), field.end());
    in.push_back('\0');
    // A field longer than the buffer could overrun it when deciphered.
    bool fits = field.size() / 2 < CLEAR_SIZE;
    // Two characters of the field count as one byte: 510 give 255 and are deciphered, 512 give 256
    // and fail here without a call.
    int rc = fits ? stdecrypt(in.data(), clear) : 1;
    wipe(in.data(), in.size());
    wipe(&field[0], field.size());
    if (rc != 0) {
      wipe(clear, sizeof clear);
      db_format_message(-3);
      std::string why = std::string("The stored password for server '") + server + "' database '" +
                        database + "' in .dbrc cannot be deciphered.";
      msg_append(db_msg, why.c_str());
      return -3;
    }
    *username = strsav(user.c_str());
    *password = strsav(clear);
    wipe(clear, sizeof clear);
    // Either copy may have failed alone; free accepts the null one.
    if (!*username || !*password) {
      free(*username);
      free(*password);
      *username = *password = nullptr;
      db_format_message(-6);
      return -6;
    }
    return 0;
  }
  if (batch) {
    db_format_message(-7, server, database);
    return -7;
  }
  int rc = prompt(server, database, username, password);
  if (rc != 0) {
    free(*username);
    free(*password);
    *username = *password = nullptr;
  }
  return rc;
}
