/*
 * Manages DB-Library for a process: start-up, handlers, logins, queries and shutdown. db_init
 * starts the library once and db_open calls it when needed, then logs in and enters the connection
 * in local_db's list, from which db_close removes it and db_exit closes what is left. The handlers
 * turn library errors and serious server messages into db_msg text; the functions here add a
 * general reason where none has been left. A query is sent first and its results are read
 * afterwards by the caller.
 */
#include "dbWrapper.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "dbMessage.h"
#include "dbrc.h"

LOCAL_DB local_db = {nullptr, false, "", nullptr};

namespace {

// DB-Library's notice that the server sent messages: they arrive through the
// message handler, so it is not reported twice.
constexpr int SERVER_MESSAGES_SENT = 20018;
// Messages up to this severity are informational, such as the notice of a changed database, and
// are not reported as failures.
constexpr int SEVERITY_INFO = 10;

bool started = false;

int errorHandler(DBPROCESS*, int, int dberr, int, char* dberrstr, char*) {
  if (dberr != SERVER_MESSAGES_SENT) db_format_message(-4, dberr, dberrstr ? dberrstr : "");
  // Makes the failing library call return FAIL, so the functions below can handle it.
  return INT_CANCEL;
}

int messageHandler(DBPROCESS*, DBINT msgno, int, int severity, char* msgtext, char*, char*, int) {
  if (severity > SEVERITY_INFO)
    db_format_message(-10, static_cast<int>(msgno), msgtext ? msgtext : "");
  return 0;
}

void forget(DBPROCESS* dbproc) {
  EPTR* list = local_db.ld_proc_list;
  for (int i = 0; list && i < list->e_used; ++i) {
    if (list->e_pointer[i] == dbproc) {
      // Closes the gap and keeps the order: with 4 entries and a match at index 1, the last 2
      // pointers move down one place.
      memmove(list->e_pointer + i, list->e_pointer + i + 1, sizeof(void*) * (list->e_used - i - 1));
      --list->e_used;
      return;
    }
  }
}

// Overwrites a user name or password before its memory is released. The volatile pointer keeps the
// compiler from dropping writes to memory that is about to be freed.
void wipeFree(char* text) {
  if (!text) return;
  volatile char* p = text;
  while (*p) *p++ = '\0';
  free(text);
}

// Escapes LIKE's own wildcards and classes so that they match themselves.
std::string likeLiteral(const std::string& text) {
  std::string out;
  for (char c : text) {
    // "a_b" becomes "a[_]b". A closing bracket needs no escape, since it has no meaning without an
    // opening one.
    if (c == '%' || c == '_' || c == '[') {
      out += '[';
      out += c;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

const char* db_default_server() {
  const char* dsquery = getenv("DSQUERY");
  return dsquery && *dsquery ? dsquery : "SYBASE";
}

std::string db_quote(const char* text) {
  std::string out = "'";
  for (const char* p = text ? text : ""; *p; ++p) {
    // O'Neil becomes 'O''Neil', and a null text becomes the empty literal ''.
    if (*p == '\'') out += '\'';
    out += *p;
  }
  return out + "'";
}

std::string db_time_literal(time_t when) {
  if (when == 0) return "null";
  struct tm local;
  localtime_r(&when, &local);
  char text[32];
  // The quotes are part of the format, so the result goes into a statement as it is, without
  // db_quote.
  strftime(text, sizeof text, "'%Y-%m-%d %H:%M:%S'", &local);
  return text;
}

int db_init(const char* application) {
  if (!application || !*application || strlen(application) > DB_APP_NAME_MAX) {
    db_format_message(-3);
    msg_append(db_msg, "The application name must have 1 to 30 characters.");
    return -3;
  }
  // A second call only changes the name, which connections already open do not take on.
  if (!started) {
    if (dbinit() == FAIL) {
      db_format_message(-3);
      return -3;
    }
    dberrhandle(errorHandler);
    dbmsghandle(messageHandler);
    started = true;
  }
  snprintf(local_db.ld_application, sizeof local_db.ld_application, "%s", application);
  return 0;
}

int db_open(const char* server, const char* user, const char* password, const char* database,
            const char* interfaces, DBPROCESS** dbproc) {
  *dbproc = nullptr;
  if (!started && db_init(local_db.ld_application[0] ? local_db.ld_application : "drover") != 0) {
    return -3;
  }
  if (!server) server = db_default_server();
  char* foundUser = nullptr;
  char* foundPassword = nullptr;
  // If either part is missing, both are looked up, so a user given without a password is replaced
  // too.
  if (!user || !password) {
    int rc = dbrc_get(server, database, !isatty(STDIN_FILENO), &foundUser, &foundPassword);
    if (rc != 0) return rc;
    user = foundUser;
    password = foundPassword;
  }
  // Must come before dbopen, which looks the server up in this file.
  if (interfaces) dbsetifile(const_cast<char*>(interfaces));
  LOGINREC* login = dblogin();
  if (!login) {
    wipeFree(foundUser);
    wipeFree(foundPassword);
    db_format_message(-6);
    return -6;
  }
  DBSETLUSER(login, user);
  DBSETLPWD(login, password);
  DBSETLAPP(login, local_db.ld_application);
  DBPROCESS* opened = dbopen(login, server);
  // The login record and the looked-up credentials are released right after the attempt, before
  // its outcome is checked, so success and failure both pass through here.
  dbloginfree(login);
  wipeFree(foundUser);
  wipeFree(foundPassword);
  if (!opened) {
    // The handlers may already have left a more exact reason, which the general one must not
    // overwrite.
    if (!db_msg[0]) db_format_message(-3);
    return -3;
  }
  if (database && strcmp(database, "-") != 0 && dbuse(opened, database) != SUCCEED) {
    if (!db_msg[0]) db_format_message(-3);
    dbclose(opened);
    return -3;
  }
  // A connection that cannot be listed is closed again, since db_exit would not find it; *dbproc
  // stays null.
  if (eptr_insert(&local_db.ld_proc_list, opened) != 0) {
    dbclose(opened);
    db_format_message(-6);
    return -6;
  }
  *dbproc = opened;
  return 0;
}

int db_count_app(DBPROCESS* dbproc, const char* name, int, int* count) {
  std::string pattern = name ? name : "";
  std::string sql = "select count(*) from master..sysprocesses where program_name ";
  // "media_1%" gives like 'media[_]1%'. A "%" elsewhere, as in "50%x", is compared literally with
  // "=".
  if (!pattern.empty() && pattern.back() == '%') {
    sql += "like " + db_quote((likeLiteral(pattern.substr(0, pattern.size() - 1)) + "%").c_str());
  } else {
    sql += "= " + db_quote(pattern.c_str());
  }
  // Drops rows still pending from an earlier query, which would keep the server connection from
  // taking a new one.
  dbcanquery(dbproc);
  if (db_simple_query(dbproc, sql.c_str()) != 0) return -3;
  int result = -3;
  if (dbresults(dbproc) == SUCCEED && dbnextrow(dbproc) == REG_ROW) {
    int value = 0;
    if (db_intdata(dbproc, 1, &value) == 0) {
      *count = value;
      result = 0;
    }
  }
  // The answer is one row, but the results must be read to their end before the connection can run
  // another batch. *count is unchanged on failure.
  dbcanquery(dbproc);
  while (dbresults(dbproc) == SUCCEED) dbcanquery(dbproc);
  if (result != 0 && !db_msg[0]) db_format_message(-3);
  return result;
}

int db_close(DBPROCESS* dbproc) {
  if (!dbproc) return 0;
  // Taken off the list first, so that db_exit does not close the same connection again.
  forget(dbproc);
  dbclose(dbproc);
  return 0;
}

void db_exit() {
  EPTR* list = local_db.ld_proc_list;
  // Taken from the end, so no pointers need to move.
  while (list && list->e_used > 0) {
    DBPROCESS* dbproc = static_cast<DBPROCESS*>(list->e_pointer[list->e_used - 1]);
    --list->e_used;
    dbclose(dbproc);
  }
  eptr_free(&local_db.ld_proc_list);
  if (started) dbexit();
  // Lets a later db_init or db_open start the library and install the handlers afresh.
  started = false;
}

// On 0 the caller still has to go through dbresults, or cancel, before the next query on this
// connection.
int db_simple_query(DBPROCESS* dbproc, const char* sql) {
  if (!dbproc || dbcmd(dbproc, sql) == FAIL) {
    db_format_message(-3);
    return -3;
  }
  return db_sqlexec(dbproc);
}

int db_sqlexec(DBPROCESS* dbproc) {
  if (!dbproc || dbsqlexec(dbproc) == FAIL) {
    if (!db_msg[0]) db_format_message(-3);
    return -3;
  }
  return 0;
}
