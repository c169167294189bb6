/*
 * Runs one query through Client-Library from start to finish and ends the process with the
 * outcome. connect() sets up the context, the message callbacks and the connection in that order,
 * sends the query, prints the rows and tears everything down again. Its library calls go through
 * check() or have their return code tested, and a failure ends in fatal(). The context is shared
 * through gContext so that fatal() can release it.
 */
#include "CDCConnection.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "DravelLogin.h"

namespace {

CS_CONTEXT* gContext = nullptr;

[[noreturn]] void fatal(const char* text) {
  std::fprintf(stderr, "Fatal error: %s\n", text);
  if (gContext != nullptr) {
    // Forced, because an error can strike while a connection is open or results are pending, and a
    // plain ct_exit would then fail.
    ct_exit(gContext, CS_FORCE_EXIT);
    cs_ctx_drop(gContext);
    gContext = nullptr;
  }
  std::fflush(stdout);
  // A POSIX shell sees this status as 255.
  std::exit(-1);
}

void check(CS_RETCODE rc, const char* text) {
  if (rc != CS_SUCCEED) fatal(text);
}

}  // namespace

CDCConnection::CDCConnection() = default;

CDCConnection::~CDCConnection() = default;

CS_RETCODE CDCConnection::csmsg_callback(CS_CONTEXT*, CS_CLIENTMSG* message) {
  std::fprintf(stderr, "CS-Library error:\n");
  std::fprintf(stderr, "\tseverity(%ld) layer(%ld) origin(%ld) number(%ld)",
               static_cast<long>(CS_SEVERITY(message->msgnumber)),
               static_cast<long>(CS_LAYER(message->msgnumber)),
               static_cast<long>(CS_ORIGIN(message->msgnumber)),
               static_cast<long>(CS_NUMBER(message->msgnumber)));
  std::fprintf(stderr, "\t%s\n", message->msgstring);
  if (message->osstringlen > 0)
    std::fprintf(stderr, "Operating System Error: %s\n", message->osstring);
  return CS_SUCCEED;
}

CS_RETCODE CDCConnection::clientmsg_callback(CS_CONTEXT*, CS_CONNECTION*, CS_CLIENTMSG* message) {
  std::fprintf(stderr, "Client Library error:\n\t");
  std::fprintf(stderr, "severity(%ld) number(%ld) origin(%ld) layer(%ld)\n",
               static_cast<long>(CS_SEVERITY(message->msgnumber)),
               static_cast<long>(CS_NUMBER(message->msgnumber)),
               static_cast<long>(CS_ORIGIN(message->msgnumber)),
               static_cast<long>(CS_LAYER(message->msgnumber)));
  std::fprintf(stderr, "\t%s\n", message->msgstring);
  if (message->osstringlen > 0) {
    std::fprintf(stderr, "Operating system error number(%ld):\n",
                 static_cast<long>(message->osnumber));
    std::fprintf(stderr, "\t%s\n", message->osstring);
  }
  // CS_SUCCEED keeps the connection usable; CS_FAIL would make Client-Library mark it dead. The
  // callback only prints, and the failed call's own return code decides whether the run ends.
  return CS_SUCCEED;
}

CS_RETCODE CDCConnection::servermsg_callback(CS_CONTEXT*, CS_CONNECTION*, CS_SERVERMSG* message) {
  std::fprintf(stderr, "Server message:\n\t");
  std::fprintf(stderr, "number(%ld) severity(%ld) state(%ld) line(%ld)\n",
               static_cast<long>(message->msgnumber), static_cast<long>(message->severity),
               static_cast<long>(message->state), static_cast<long>(message->line));
  if (message->svrnlen > 0) std::fprintf(stderr, "\tServer name: %s\n", message->svrname);
  if (message->proclen > 0) std::fprintf(stderr, "\tProcedure name: %s\n", message->proc);
  std::fprintf(stderr, "\t%s\n", message->text);
  return CS_SUCCEED;
}

void CDCConnection::connect(int, char**) {
  const char* envServer = std::getenv("ZEL_DRAVEL_DB_SERVER");
  std::string server = envServer != nullptr ? envServer : "ZEBSRV";
  std::string user;
  std::string pw;
  dravelLookUpLogin(user, pw);

  if (cs_ctx_alloc(CS_VERSION_100, &gContext) != CS_SUCCEED) {
    // Keeps fatal() from releasing a context that was never allocated.
    gContext = nullptr;
    fatal("cs_ctx_alloc failed");
  }
  check(ct_init(gContext, CS_VERSION_100), "ct_init failed");
  check(cs_config(gContext, CS_SET, CS_MESSAGE_CB, reinterpret_cast<CS_VOID*>(csmsg_callback),
                  CS_UNUSED, nullptr),
        "cs_config(CS_MESSAGE_CB) failed");
  // Callbacks set on the context are inherited by connections allocated later, so this must
  // precede ct_con_alloc for login errors to be printed.
  check(ct_callback(gContext, nullptr, CS_SET, CS_CLIENTMSG_CB,
                    reinterpret_cast<CS_VOID*>(clientmsg_callback)),
        "ct_callback for client messages failed");
  check(ct_callback(gContext, nullptr, CS_SET, CS_SERVERMSG_CB,
                    reinterpret_cast<CS_VOID*>(servermsg_callback)),
        "ct_callback for server messages failed");

  CS_CONNECTION* connection = nullptr;
  check(ct_con_alloc(gContext, &connection), "ct_con_alloc() failed");
  check(ct_con_props(connection, CS_SET, CS_USERNAME, const_cast<char*>(user.c_str()), CS_NULLTERM,
                     nullptr),
        "Could not set user name");
  check(ct_con_props(connection, CS_SET, CS_PASSWORD, const_cast<char*>(pw.c_str()), CS_NULLTERM,
                     nullptr),
        "Could not set password");
  // Only possible now that ct_con_props has taken its own copy of the password.
  pw.assign(pw.size(), '\0');
  check(ct_connect(connection, const_cast<char*>(server.c_str()), CS_NULLTERM),
        "Could not connect!");

  CS_COMMAND* command = nullptr;
  check(ct_cmd_alloc(connection, &command), "ct_cmd_alloc() failed");
  char query[] = "select dp_id from observations..dp_headers";
  check(ct_command(command, CS_LANG_CMD, query, CS_NULLTERM, CS_UNUSED), "ct_command() failed");
  check(ct_send(command), "ct_send() failed");

  CS_RETCODE rc;
  CS_INT resultType;
  // One query can yield several results, first its rows and then a completion mark, so the loop
  // runs until ct_results returns something other than CS_SUCCEED.
  while ((rc = ct_results(command, &resultType)) == CS_SUCCEED) {
    switch (resultType) {
      case CS_ROW_RESULT: {
        // One value per fetch, converted to text in a buffer whose size must match maxlength, 40
        // here.
        CS_DATAFMT format = {};
        format.datatype = CS_CHAR_TYPE;
        format.format = CS_FMT_NULLTERM;
        format.maxlength = 40;
        format.count = 1;
        format.locale = nullptr;
        CS_CHAR dpId[40] = {0};
        CS_INT length = 0;
        CS_SMALLINT indicator = 0;
        check(ct_bind(command, 1, &format, dpId, &length, &indicator),
              "ct_bind() for au_lname failed");
        CS_INT fetched = 0;
        long rows = 0;
        CS_RETCODE fetchRc;
        // CS_ROW_FAIL concerns one row only, so fetching goes on; any other code but CS_SUCCEED
        // ends the loop. After three good rows a failed one is reported as row 4.
        while ((fetchRc = ct_fetch(command, CS_UNUSED, CS_UNUSED, CS_UNUSED, &fetched)) ==
                   CS_SUCCEED ||
               fetchRc == CS_ROW_FAIL) {
          if (fetchRc == CS_ROW_FAIL) std::fprintf(stderr, "Error on row %ld.\n", rows + 1);
          // A failed row counts no row as fetched, yet it was read.
          rows += fetchRc == CS_ROW_FAIL && fetched == 0 ? 1 : fetched;
          // A value of 40 characters or more fills the buffer without its terminator.
          std::printf("%.*s\n", static_cast<int>(sizeof dpId), dpId);
        }
        if (fetchRc == CS_END_DATA)
          std::printf("\nAll done processing rows.\n");
        else
          fatal("ct_fetch failed");
        break;
      }
      case CS_CMD_SUCCEED:
        std::printf("No rows returned.\n");
        break;
      case CS_CMD_DONE:
      case CS_CMD_FAIL:
        break;
      // No other result type is fetched here, so the run stops rather than go on with unread
      // results.
      default:
        fatal("ct_results returned unexpected result type");
    }
  }
  // The loop also ends on failure or cancellation; only CS_END_RESULTS means that everything was
  // read.
  if (rc == CS_FAIL) fatal("ct_results() returned CS_FAIL.");
  if (rc != CS_END_RESULTS) fatal("ct_results returned unexpected return code");

  // Release runs in reverse order of allocation: a connection must be closed before it is dropped,
  // and ct_exit must come before cs_ctx_drop.
  check(ct_cmd_drop(command), "ct_cmd_drop failed");
  check(ct_close(connection, CS_UNUSED), "ct_close failed");
  check(ct_con_drop(connection), "ct_con_drop failed");
  check(ct_exit(gContext, CS_UNUSED), "ct_exit failed");
  check(cs_ctx_drop(gContext), "cs_ctx_drop failed");
  gContext = nullptr;
  std::fflush(stdout);
  std::exit(0);
}
