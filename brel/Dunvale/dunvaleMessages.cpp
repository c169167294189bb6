// Dunvale's message table and its printer: the log once it is open, the terminal
// by mode.
#include <cstdarg>
#include <cstdio>

#include "dunvale.h"
#include "gelderMsg.h"

// Holds Dunvale's globals and the one buffer its messages pass through. pq_format_message fills
// pq_msg from the table, and pq_print_message writes it out and clears it, so callers format and
// print in pairs. pq_library_error does both in one step and hands the status back for the caller
// to return.
const char* const PQ_VERSION = "Dunvale version 1.3";
const char* const PQ_LONG_VERSION =
    "Dunvale version 1.3\n"
    "Package queueing: queues a ready package directory of a media request as one\n"
    "media unit.";

char pq_msg[MSG_SIZE];
GLOBALS globals;

namespace {

const MSG pqMsgs[] = {
    {5, "Added file %s to files table."},
    {4, "Execution complete."},
    {3, "Warning: File ID for file `%s' has been truncated."},
    {2, "Package %s unqueued."},
    {1, "%s"},
    {0, "Successful execution."},
    {-1, "Error: ad library has reported an error."},
    {-2, "Error: am library has reported an error."},
    {-3, "Error: File %s is not a directory or a regular file."},
    {-4, "Error DB-library reported an error.."},
    {-5, "Error: Memory allocation has failed.."},
    {-6, "Error: Cannot find %s in %s."},
    {-8, "Error: Need full path for package %s."},
    {-10, "Usage: Dunvale [-v] [-V] [-full] -i <media_id> <pkg-path>"},
};

}  // namespace

void pq_format_message(int status, ...) {
  va_list args;
  va_start(args, status);
  msg_vformat(pq_msg, "pq", sizeof pqMsgs / sizeof pqMsgs[0], pqMsgs, status, args);
  va_end(args);
}

void pq_print_message(int mode) {
  if (globals.g_log_fp) {
    fprintf(globals.g_log_fp, "%s\n", pq_msg);
    fflush(globals.g_log_fp);
  }
  // Without a log the terminal is the only outlet, so the mode does not matter then. Once the log
  // is open, mode 1 needs -v to reach the terminal.
  if (mode == 0 || (mode == 1 && globals.g_verbose) || !globals.g_log_fp) {
    fprintf(stdout, "%s\n", pq_msg);
    fflush(stdout);
  }
  msg_clear(pq_msg);
}

int pq_library_error(int status, char* libraryText) {
  pq_format_message(status);
  // The library's text has to be copied into pq_msg before the next line clears it.
  msg_append(pq_msg, libraryText);
  msg_clear(libraryText);
  pq_print_message(0);
  return status;
}
