/*
 * Prints the CRC-32 of each text on the command line. main goes through the arguments twice: first
 * to gather options and check the characters, then, if no option or error has ended the run, to
 * print the sums. Messages share one buffer: format_message adds to it, print_message writes it
 * out and empties it. The version line put there at the start therefore heads whatever is printed
 * first.
 */
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "crc.h"
#include "gelderMsg.h"

namespace {

const char* const SHORT_VERSION = "Gostrum version 1.1";
const char* const LONG_VERSION =
    "Gostrum version 1.1\n"
    "Built with C++ compiler " __VERSION__
    "\n"
    "Libraries: libcrannock (CRC-32), libgelder (messages)";

const char* const USAGE =
    "Usage: Gostrum <string> [ <string> ... ]\n"
    "                <string>   - A character string for which a CRC is\n"
    "                             desired.\n"
    "                [-v]       - Verbose mode.                        \n"
    "                [-V]       - Print version and exit.              ";

const MSG msgs[] = {
    {4, "CRC for `%s': 0x%0x"},
    {2, "%s"},
    {1, "%s"},
    {0, "Successful execution."},
    {-1, "Error: Command line arguments %d is not printable."},
    {-2, "Error: Command line usage error."},
};
const int numMsgs = sizeof msgs / sizeof msgs[0];

// The types are bits that can be combined. print_message tests only these three, so the 3 passed
// by callers prints through its TYPE_SCREEN bit.
constexpr int TYPE_SCREEN = 2;
constexpr int TYPE_VERBOSE = 4;
constexpr int TYPE_NO_NEWLINE = 8;

bool mc_verbose = false;
char message[MSG_SIZE];

void format_message(int status, ...) {
  va_list args;
  va_start(args, status);
  msg_vformat(message, "mc", numMsgs, msgs, status, args);
  va_end(args);
}

void print_message(char* text, int type) {
  if ((type & TYPE_SCREEN) || ((type & TYPE_VERBOSE) && mc_verbose)) {
    fputs(text, stdout);
    if (!(type & TYPE_NO_NEWLINE)) fputc('\n', stdout);
    fflush(stdout);
  }
  // The buffer is emptied even when nothing was printed, so a suppressed text cannot turn up in
  // front of the next one.
  msg_clear(text);
}

int usageError() {
  format_message(-2);
  // Added behind the error line, so one print gives the version, the error and the usage.
  format_message(2, USAGE);
  print_message(message, 3);
  return -2;
}

// Accepts ASCII from blank to tilde. A tab or a byte above 127 fails, whether char is signed or
// not.
bool printable(char c) { return c >= ' ' && c <= '~'; }

}  // namespace

int main(int argc, char** argv) {
  format_message(1, SHORT_VERSION);
  if (argc < 2) return usageError();

  bool version = false;
  bool help = false;
  bool texts = false;
  int result = 0;
  // The loop ends after the first argument with an unprintable character. Each option counts once,
  // and a repeat falls through to the texts.
  for (int i = 1; i < argc && result == 0; ++i) {
    const char* arg = argv[i];
    if (strcmp(arg, "-v") == 0 && !mc_verbose) {
      mc_verbose = true;
    } else if (strcmp(arg, "-V") == 0 && !version) {
      version = true;
    } else if ((strcmp(arg, "-help") == 0 || strcmp(arg, "-h") == 0 || strcmp(arg, "-?") == 0) &&
               !help) {
      help = true;
    } else {
      texts = true;
      for (const char* p = arg; *p; ++p) {
        if (!printable(*p)) {
          // The number counts from 0 without the program name: in "ok", "a<tab>b" the second
          // argument is reported as 1.
          format_message(-1, i - 1);
          print_message(message, 3);
          result = -1;
        }
      }
    }
  }

  // Comes before the check of result, so -V or help ends with 3 even when an argument was
  // unprintable.
  if (version) {
    format_message(1, LONG_VERSION);
    print_message(message, 3);
    result = 3;
  }
  if (help) {
    format_message(2, USAGE);
    print_message(message, 3);
    return 3;
  }
  if (version) return 3;
  if (!texts) return usageError();
  if (result == -1) return -1;

  // Shows the version line only with -v, but clears it in either case, before the first CRC is
  // formatted.
  print_message(message, TYPE_VERBOSE);
  for (int i = 1; i < argc; ++i) {
    // Skips every "-v", also a second one that counted as a text above. "-v -v" thus passes the
    // usage check and prints no CRC.
    if (strcmp(argv[i], "-v") == 0) continue;
    format_message(4, argv[i], crc_buffer(strlen(argv[i]), argv[i]));
    print_message(message, 3);
  }
  return 0;
}
