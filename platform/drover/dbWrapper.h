// The media tools' database wrapper over DB-Library: one application name for the
// run's connections, logins from the credentials lookup, and typed column reads.
// Failures leave their reason in db_msg (dbMessage.h).
#pragma once

#include <cstdio>
#include <ctime>
#include <string>
#include <sybdb.h>

#include "gelderEptr.h"

// The login record's application-name field holds this many characters.
constexpr int DB_APP_NAME_MAX = 30;

// Process-wide wrapper state.
struct LOCAL_DB {
  FILE* ld_log_fp;  // the wrapper's log file, or null
  bool ld_timeout;
  char ld_application[DB_APP_NAME_MAX + 1];
  EPTR* ld_proc_list;  // open connections (DBPROCESS*)
};
extern LOCAL_DB local_db;

// Starts DB-Library and sets the application name of the next connections. 0; -3
// when DB-Library cannot start or the name is empty or longer than 30 characters.
int db_init(const char* application);

// Opens a connection to server (null: DSQUERY, else "SYBASE") with database in use
// (null or "-": the login's default). Without user and password the login comes
// from dbrc_get, in batch mode when standard input is not a terminal. 0, or the
// negative status with db_msg set.
int db_open(const char* server, const char* user, const char* password, const char* database,
            const char* interfaces, DBPROCESS** dbproc);

// The server's connections whose application name is name; a name ending in "%"
// matches every name it begins (only that "%" is a wildcard). 0 or -3.
int db_count_app(DBPROCESS* dbproc, const char* name, int reserved, int* count);

int db_close(DBPROCESS* dbproc);
void db_exit();

// Sends sql as one batch and runs it (no results read). 0 or -3.
int db_simple_query(DBPROCESS* dbproc, const char* sql);
// Runs the batch already in the command buffer. 0 or -3.
int db_sqlexec(DBPROCESS* dbproc);

// Column reads of the current row (columns from 1): 0; 2 when the value is null
// (the output is then empty text or 0); -1 for a column that does not exist.
int db_stringdata(DBPROCESS* dbproc, int column, char* buffer, int size);
int db_intdata(DBPROCESS* dbproc, int column, int* value);
int db_floatdata(DBPROCESS* dbproc, int column, float* value);
int db_doubledata(DBPROCESS* dbproc, int column, double* value);
// A date-time column as Unix seconds, read in local time as getdate() writes it.
int db_timedata(DBPROCESS* dbproc, int column, time_t* value);

// text as an SQL string literal: in single quotes, every quote doubled.
std::string db_quote(const char* text);
// Unix seconds as a date-time literal in local time; 0 gives null.
std::string db_time_literal(time_t when);

// The server used when none is given: DSQUERY, else "SYBASE".
const char* db_default_server();
