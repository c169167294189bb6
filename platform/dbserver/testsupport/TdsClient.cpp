/*
 * Opens DB-Library connections, runs SQL batches and turns what comes back into plain C++ values.
 * A client is registered before its login starts, and the first one installs the process-wide
 * handlers. The callbacks find their client through the DBPROCESS user data, or through a
 * thread-local pointer while dbopen is still running, and append to its message and error lists.
 * run reads a batch's results and copies out the messages that came with them; scalar builds on
 * run, and connect on tryConnect. The last client destroyed puts the earlier handlers back.
 */
#include "TdsClient.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>

namespace testsupport {

namespace {
// Process-wide, as DB-Library's handlers are: the live clients and the handlers
// that were installed before the first of them.
std::mutex g_mutex;
std::set<TdsClient*> g_clients;
EHANDLEFUNC g_prevErr = nullptr;
MHANDLEFUNC g_prevMsg = nullptr;
// The client whose dbopen runs on this thread: its messages arrive before the
// DBPROCESS carries our user data.
thread_local TdsClient* t_connecting = nullptr;

// Finds the client a callback belongs to, or null when it is someone else's. The process under
// test may keep its own user data in its connections, so the pointer counts as a client only if it
// is in g_clients; it is compared, not dereferenced.
TdsClient* owner(DBPROCESS* proc) {
  if (proc) {
    auto* c = reinterpret_cast<TdsClient*>(dbgetuserdata(proc));
    std::lock_guard<std::mutex> lock(g_mutex);
    if (c && g_clients.count(c)) return c;
  }
  return t_connecting;
}

int errHandler(DBPROCESS* proc, int severity, int dberr, int oserr, char* dberrstr,
               char* oserrstr) {
  if (TdsClient* c = owner(proc)) {
    // DB-Library may pass null texts, and a std::string must not be built from null.
    c->addError(ClientError{dberr, severity, dberrstr ? dberrstr : ""});
    // INT_CANCEL makes the DB-Library call that failed return FAIL to its caller, so the test sees
    // the failure as a result.
    return INT_CANCEL;
  }
  EHANDLEFUNC prev;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The pointer is copied under the lock but called after its release: g_mutex is not recursive,
    // and an earlier handler that led back into this code would otherwise deadlock.
    prev = g_prevErr;
  }
  return prev ? prev(proc, severity, dberr, oserr, dberrstr, oserrstr) : INT_CANCEL;
}

int msgHandler(DBPROCESS* proc, DBINT msgno, int msgstate, int severity, char* msgtext,
               char* srvname, char* procname, int line) {
  if (TdsClient* c = owner(proc)) {
    c->addMessage(ServerMessage{static_cast<int>(msgno), msgstate, severity, msgtext ? msgtext : "",
                                srvname ? srvname : "", procname ? procname : "", line});
    return 0;
  }
  MHANDLEFUNC prev;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    prev = g_prevMsg;
  }
  return prev ? prev(proc, msgno, msgstate, severity, msgtext, srvname, procname, line) : 0;
}

// Must run before any other DB-Library call of a client, because the first registration is what
// calls dbinit.
void registerClient(TdsClient* c) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_clients.empty()) {
    // dbinit() puts FreeTDS's default error handler back: keep the one the process
    // under test had installed, so that it is restored afterwards.
    EHANDLEFUNC had = dberrhandle(nullptr);
    dbinit();
    EHANDLEFUNC fromInit = dberrhandle(errHandler);
    // The handler found before dbinit wins; what dbinit left behind is used only when there was
    // none.
    g_prevErr = had ? had : fromInit;
    g_prevMsg = dbmsghandle(msgHandler);
  }
  g_clients.insert(c);
}

void unregisterClient(TdsClient* c) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_clients.erase(c);
  if (!g_clients.empty()) return;
  // Put the earlier handlers back, unless someone replaced ours meanwhile.
  EHANDLEFUNC e = dberrhandle(g_prevErr);
  // Each install call returns the handler it displaced. If that was not ours, someone installed it
  // after us, so it goes back in and g_prevErr is dropped.
  if (e != errHandler) dberrhandle(e);
  MHANDLEFUNC m = dbmsghandle(g_prevMsg);
  if (m != msgHandler) dbmsghandle(m);
}

std::string hex(const BYTE* p, int n) {
  std::string s = "0x";
  // Two hex digits and the terminator; the bytes 0x0a 0xff give "0x0aff", and n = 0 gives "0x".
  char b[3];
  for (int i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", p[i]);
    s += b;
  }
  return s;
}

// Frees the login record on each way out of tryConnect, exceptions included.
struct LoginRec {
  LOGINREC* rec = dblogin();
  ~LoginRec() {
    if (rec) dbloginfree(rec);
  }
};
}  // namespace

std::unique_ptr<TdsClient> TdsClient::tryConnect(const Login& login,
                                                 std::vector<ServerMessage>* messages,
                                                 std::vector<ClientError>* errors) {
  std::unique_ptr<TdsClient> c(new TdsClient());
  // From here the destructor undoes the registration, also when the throw below or a failed login
  // discards the client.
  registerClient(c.get());
  LoginRec rec;
  if (!rec.rec) throw std::runtime_error("dblogin failed");
  DBSETLUSER(rec.rec, login.user.c_str());
  DBSETLPWD(rec.rec, login.password.c_str());
  DBSETLAPP(rec.rec, login.application.c_str());
  if (!login.database.empty()) DBSETLDBNAME(rec.rec, login.database.c_str());
  if (login.packetSize > 0) DBSETLPACKET(rec.rec, login.packetSize);
  // dbopen reports login failures before it returns a DBPROCESS, so the thread-local pointer is
  // the route by which they reach this client.
  t_connecting = c.get();
  c->proc_ = dbopen(rec.rec, login.server.c_str());
  t_connecting = nullptr;
  // Copied before the null check, since a failed login destroys the client and its lists with it.
  if (messages) *messages = c->messages_;
  if (errors) *errors = c->errors_;
  if (!c->proc_) return nullptr;
  // Later callbacks find the client through this pointer, which stays valid because the client
  // lives on the heap and cannot be copied.
  dbsetuserdata(c->proc_, reinterpret_cast<BYTE*>(c.get()));
  return c;
}

std::unique_ptr<TdsClient> TdsClient::connect(const Login& login) {
  std::vector<ServerMessage> messages;
  std::vector<ClientError> errors;
  auto c = tryConnect(login, &messages, &errors);
  if (c) return c;
  std::string text = "cannot connect to " + login.server + " as " + login.user + ":";
  // The reasons are appended in order, server first, as in "cannot connect to S as u: [server
  // 4002] Login failed."
  for (const auto& m : messages) text += " [server " + std::to_string(m.number) + "] " + m.text;
  for (const auto& e : errors) text += " [client " + std::to_string(e.number) + "] " + e.text;
  throw std::runtime_error(text);
}

TdsClient::~TdsClient() {
  // Closed while still registered, so that errors raised by dbclose are recorded here and not
  // passed to the earlier handlers.
  if (proc_) dbclose(proc_);
  unregisterClient(this);
}

void TdsClient::clearMessages() {
  messages_.clear();
  errors_.clear();
}

std::string TdsClient::dateText(DBPROCESS* proc, DBDATETIME* dt) {
  DBDATEREC r;
  if (dbdatecrack(proc, &r, dt) != SUCCEED) return "?";
  char buf[40];
  // The code takes datemonth as counting from 0, so January arrives as 0 and prints as 01.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", r.dateyear, r.datemonth + 1,
                r.datedmonth, r.datehour, r.dateminute, r.datesecond, r.datemsecond);
  return buf;
}

Cell TdsClient::cellText(DBPROCESS* proc, int col) {
  BYTE* data = dbdata(proc, col);
  DBINT len = dbdatlen(proc, col);
  // A missing pointer together with length 0 is NULL; this must come before the switch, whose
  // cases dereference data.
  if (!data && len == 0) return std::nullopt;
  char buf[64];
  switch (dbcoltype(proc, col)) {
    case SYBINT1:
      return std::to_string(*reinterpret_cast<DBTINYINT*>(data));
    case SYBINT2:
      return std::to_string(*reinterpret_cast<DBSMALLINT*>(data));
    case SYBINT4:
      return std::to_string(*reinterpret_cast<DBINT*>(data));
    case SYBINT8:
      return std::to_string(*reinterpret_cast<DBBIGINT*>(data));
    case SYBBIT:
      return std::to_string(*reinterpret_cast<DBBIT*>(data));
    case SYBFLT8:
      // 15 significant digits hide binary rounding: 0.1 reads as "0.1", not "0.10000000000000001".
      // The 7 digits for SYBREAL do the same for 4-byte values.
      std::snprintf(buf, sizeof buf, "%.15g", *reinterpret_cast<DBFLT8*>(data));
      return std::string(buf);
    case SYBREAL:
      std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(*reinterpret_cast<DBREAL*>(data)));
      return std::string(buf);
    case SYBDATETIME:
      return dateText(proc, reinterpret_cast<DBDATETIME*>(data));
    case SYBDATETIME4: {
      // The short form is widened first because dbdatecrack takes a DBDATETIME.
      DBDATETIME dt;
      dbconvert(proc, SYBDATETIME4, data, len, SYBDATETIME, reinterpret_cast<BYTE*>(&dt),
                sizeof dt);
      return dateText(proc, &dt);
    }
    case SYBIMAGE:
    case SYBBINARY:
    case SYBVARBINARY:
      return hex(data, len);
    case SYBNUMERIC:
    case SYBDECIMAL: {
      DBINT n = dbconvert(proc, dbcoltype(proc, col), data, len, SYBCHAR,
                          reinterpret_cast<BYTE*>(buf), sizeof buf - 1);
      if (n < 0) return std::string("<not convertible>");
      // The text is cut by the returned length, as nothing here relies on a terminator in buf.
      return std::string(buf, static_cast<size_t>(n));
    }
    default:
      return std::string(reinterpret_cast<char*>(data), static_cast<size_t>(len));
  }
}

BatchOutcome TdsClient::run(const std::string& sql) {
  BatchOutcome out;
  // messages_ keeps growing over the connection's life, so this index marks where the batch's own
  // messages begin. With 3 already stored, out.messages starts at the fourth.
  size_t firstMessage = messages_.size();
  if (dbcmd(proc_, sql.c_str()) != SUCCEED) throw std::runtime_error("dbcmd failed");
  out.execOk = dbsqlexec(proc_) == SUCCEED;
  out.countAfterExec = DBCOUNT(proc_);
  // A failed statement does not end the loop, so the results after it are still collected. The
  // guard bounds the loop should dbresults keep returning FAIL, and a dead connection ends it at
  // once.
  for (int guard = 0; guard < 100000 && !DBDEAD(proc_); ++guard) {
    RETCODE rc = dbresults(proc_);
    if (rc == NO_MORE_RESULTS) break;
    ResultSet rs;
    rs.ok = rc == SUCCEED;
    if (rs.ok) {
      // A statement without rows, such as an update, has 0 columns here; its result set is still
      // kept for its count.
      for (int c = 1; c <= dbnumcols(proc_); ++c)
        rs.columns.push_back(
            ResultColumn{dbcolname(proc_, c), dbcoltype(proc_, c), dbcollen(proc_, c)});
      while (dbnextrow(proc_) == REG_ROW) {
        std::vector<Cell> row;
        for (int c = 1; c <= static_cast<int>(rs.columns.size()); ++c)
          row.push_back(cellText(proc_, c));
        rs.rows.push_back(std::move(row));
      }
      // The row count is complete only after the rows have been read, so it is taken after the
      // loop.
      rs.count = DBCOUNT(proc_);
      if (dbhasretstat(proc_)) rs.returnStatus = dbretstatus(proc_);
    } else if (rc != FAIL) {
      break;
    }
    out.results.push_back(std::move(rs));
  }
  out.messages.assign(messages_.begin() + static_cast<long>(firstMessage), messages_.end());
  return out;
}

std::string TdsClient::scalar(const std::string& sql) {
  BatchOutcome o = run(sql);
  for (const auto& rs : o.results) {
    if (!rs.columns.empty()) {
      // The first result set with columns decides; sets without any, from statements before the
      // select, are passed over. An empty select has 0 rows and throws here.
      if (rs.rows.size() != 1 || rs.columns.size() != 1)
        throw std::runtime_error("not a single value: " + sql);
      // NULL comes back as the text "NULL", the same as a string column holding that word.
      return rs.rows[0][0].value_or("NULL");
    }
  }
  std::string why;
  for (const auto& m : o.messages) why += " " + m.text;
  throw std::runtime_error("no result for: " + sql + why);
}

}  // namespace testsupport
