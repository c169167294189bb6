/*
 * Holds the wrapper's message table and formats the entry for a status into the shared db_msg and,
 * when a log is open, as one line of that log.
 */
#include "dbMessage.h"

#include <cstdarg>
#include <cstdio>

#include "dbWrapper.h"

char db_msg[MSG_SIZE];

const MSG db_msgs[] = {
    {-1, "Column %d specified in call to %s is not valid."},
    {-2, "Date string '%s' has an invalid format."},
    {-3, "Error in the db library."},
    {-4, "db library error: %d\n%s"},
    {-6, "Memory allocation failure."},
    {-7, "Entry not found in .dbrc for server '%s' database '%s'."},
    {-9, "Mode or ownership of file .dbrc incorrect."},
    {-10, "sql server error: %d\n%s"},
};
const int db_num_msgs = sizeof db_msgs / sizeof db_msgs[0];

void db_format_message(int status, ...) {
  va_list args;
  va_start(args, status);
  va_list again;
  // Formatting uses up a va_list, so the log's text needs its own copy, taken before the first
  // use.
  va_copy(again, args);
  msg_vformat(db_msg, "db", db_num_msgs, db_msgs, status, args);
  if (local_db.ld_log_fp) {
    char logText[MSG_SIZE] = "";
    msg_vformat(logText, "db", db_num_msgs, db_msgs, status, again);
    fprintf(local_db.ld_log_fp, "%s\n", logText);
    // Flushed per message, so the line is out of the process even if it ends abruptly.
    fflush(local_db.ld_log_fp);
    msg_clear(logText);
  }
  va_end(again);
  va_end(args);
}
