// CT-Library, FreeTDS's other client library, against the real server: login, a
// language command, typed fetches, a server message.
#include <ctpublic.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DbServer.h"

namespace {

// Exercises the server through CT-Library: refused and accepted logins, values fetched as text,
// error numbers, and a result longer than the server's look-ahead. CtSession owns the library's
// handles, and its run method turns one command into a list of strings. Server messages take
// another path: a callback appends their numbers to this list, which is shared by all sessions in
// the process. No session clears it, so a test must empty it just before the step whose messages
// it compares.
std::vector<int> g_serverMessages;  // CT-Library callbacks are plain functions

// Keeps only the number, which is what the tests compare. Returning CS_SUCCEED lets the library go
// on using the connection.
CS_RETCODE serverMessage(CS_CONTEXT*, CS_CONNECTION*, CS_SERVERMSG* msg) {
  g_serverMessages.push_back(static_cast<int>(msg->msgnumber));
  return CS_SUCCEED;
}

// Errors raised by the library itself are accepted and dropped; the tests judge by return values
// and server message numbers.
CS_RETCODE clientMessage(CS_CONTEXT*, CS_CONNECTION*, CS_CLIENTMSG*) { return CS_SUCCEED; }

// Context, connection and command, released in reverse order.
class CtSession {
 public:
  CtSession() {
    if (cs_ctx_alloc(CS_VERSION_100, &ctx_) != CS_SUCCEED ||
        ct_init(ctx_, CS_VERSION_100) != CS_SUCCEED)
      throw std::runtime_error("CT-Library init failed");
    // The callbacks go on the context before the connection is allocated, because a new connection
    // takes over the callbacks its context has at that moment.
    ct_callback(ctx_, nullptr, CS_SET, CS_SERVERMSG_CB, reinterpret_cast<CS_VOID*>(serverMessage));
    ct_callback(ctx_, nullptr, CS_SET, CS_CLIENTMSG_CB, reinterpret_cast<CS_VOID*>(clientMessage));
    if (ct_con_alloc(ctx_, &con_) != CS_SUCCEED) throw std::runtime_error("ct_con_alloc failed");
  }
  // Each step is guarded because a session may stop half way. After a refused login cmd_ is null
  // and connected_ is false, so only the connection structure and the context are released.
  ~CtSession() {
    if (cmd_) ct_cmd_drop(cmd_);
    if (connected_) ct_close(con_, CS_UNUSED);
    if (con_) ct_con_drop(con_);
    if (ctx_) {
      ct_exit(ctx_, CS_FORCE_EXIT);
      cs_ctx_drop(ctx_);
    }
  }
  // Returns false for a refused login and throws only when a good login is followed by a failed
  // command allocation. The name and password must be set before ct_connect, which sends them. The
  // casts are there because the C interface takes non-const pointers.
  bool connect(const std::string& server, const std::string& user, const std::string& password) {
    ct_con_props(con_, CS_SET, CS_USERNAME, const_cast<char*>(user.c_str()), CS_NULLTERM, nullptr);
    ct_con_props(con_, CS_SET, CS_PASSWORD, const_cast<char*>(password.c_str()), CS_NULLTERM,
                 nullptr);
    connected_ = ct_connect(con_, const_cast<char*>(server.c_str()), CS_NULLTERM) == CS_SUCCEED;
    if (connected_ && ct_cmd_alloc(con_, &cmd_) != CS_SUCCEED)
      throw std::runtime_error("ct_cmd_alloc failed");
    return connected_;
  }
  // Runs a language command and returns the first column of every row as text;
  // `failed` tells whether any result came back as a failed command.
  std::vector<std::string> run(const std::string& sql, bool* failed) {
    std::vector<std::string> rows;
    *failed = false;
    // ct_command only prepares the text; ct_send is what passes it to the server.
    if (ct_command(cmd_, CS_LANG_CMD, const_cast<char*>(sql.c_str()), CS_NULLTERM, CS_UNUSED) !=
            CS_SUCCEED ||
        ct_send(cmd_) != CS_SUCCEED)
      throw std::runtime_error("ct_send failed");
    CS_INT type;
    CS_RETCODE rc;
    // One command yields several results, including status results without rows. All of them are
    // read, since the connection takes no new command while results are pending.
    while ((rc = ct_results(cmd_, &type)) == CS_SUCCEED) {
      if (type == CS_CMD_FAIL) *failed = true;
      if (type != CS_ROW_RESULT) continue;
      CS_DATAFMT fmt{};
      // Asks the library to convert column 1 to text whatever its server type. The 256 bytes
      // include the terminating zero, which leaves room for the longest value used here, 250
      // characters.
      fmt.datatype = CS_CHAR_TYPE;
      fmt.format = CS_FMT_NULLTERM;
      fmt.maxlength = 256;
      fmt.count = 1;
      char buf[256];
      CS_INT len;
      CS_SMALLINT ind;
      // The binding lasts for the whole result, so each fetch overwrites buf and ind. An indicator
      // of -1 means null, and buf must not be read for that row.
      ct_bind(cmd_, 1, &fmt, buf, &len, &ind);
      CS_INT fetched;
      while (ct_fetch(cmd_, CS_UNUSED, CS_UNUSED, CS_UNUSED, &fetched) == CS_SUCCEED)
        rows.push_back(ind == -1 ? "NULL" : buf);
    }
    return rows;
  }

 private:
  CS_CONTEXT* ctx_ = nullptr;
  CS_CONNECTION* con_ = nullptr;
  CS_COMMAND* cmd_ = nullptr;
  bool connected_ = false;
};

TEST(CtLibrary, LoginLanguageCommandAndMessages) {
  testsupport::DbServer server;
  server.query(
      "create table ct_rows (k int, v varchar(10) null) insert ct_rows values (1, 'a') "
      "insert ct_rows values (2, null)");
  {
    // The inner scope releases the refused session before the good one is made.
    CtSession refused;
    g_serverMessages.clear();
    EXPECT_FALSE(refused.connect(server.serverName(), server.user(), "wrong"));
    EXPECT_EQ(g_serverMessages, std::vector<int>{4002});
  }
  CtSession s;
  ASSERT_TRUE(s.connect(server.serverName(), server.user(), server.password()));
  bool failed = false;
  EXPECT_EQ(s.run("select k from ct_rows order by k", &failed),
            (std::vector<std::string>{"1", "2"}));
  EXPECT_FALSE(failed);
  EXPECT_EQ(s.run("select v from ct_rows order by k", &failed),
            (std::vector<std::string>{"a", "NULL"}));
  // Leaves only the numbers that the next command raises, so the comparison below can demand
  // exactly one, 208 for the missing table.
  g_serverMessages.clear();
  s.run("select k from nosuchtable", &failed);
  EXPECT_TRUE(failed);
  EXPECT_EQ(g_serverMessages, std::vector<int>{208});
  // The same session must still work after a failed command.
  EXPECT_EQ(s.run("select count(*) from ct_rows", &failed), std::vector<std::string>{"2"});
}

TEST(CtLibrary, ExactNumericsAndPaddedCharConvertToText) {
  testsupport::DbServer server;
  server.query(
      "create table ct_types (k int, n numeric(38,2) null, c char(4) null) "
      "insert ct_types values (1, 123456789012345678901234567890.12, 'ab') "
      "insert ct_types values (2, null, null)");
  CtSession s;
  ASSERT_TRUE(s.connect(server.serverName(), server.user(), server.password()));
  bool failed = false;
  // The text matches only if the 32 digits are converted exactly; going through a double would
  // lose the last ones.
  EXPECT_EQ(s.run("select n from ct_types order by k", &failed),
            (std::vector<std::string>{"123456789012345678901234567890.12", "NULL"}));
  EXPECT_EQ(s.run("select c from ct_types order by k", &failed),
            (std::vector<std::string>{"ab  ", "NULL"}));
  EXPECT_FALSE(failed);
}

TEST(CtLibrary, AResultBeyondTheLookAheadReadsAsOneWithin) {
  // 5,000 rows fit the server's look-ahead; 5,001 stream in formats fixed from them.
  testsupport::DbServer server;
  std::string batch = "create table ct_n (k int not null) ";
  // Gives ct_n the keys 0 to 99, from which the join below builds the large table.
  for (int i = 0; i < 100; ++i) batch += "insert ct_n values (" + std::to_string(i) + ") ";
  server.query(batch);
  // Joining 60 keys with 100 gives k from 0 to 5999, enough for both limits. For k = 207, a.k is 2
  // and b.k is 7, so v is '7' and l is the 250-character value; for k = 203, b.k is 3 and v is
  // null. Nulls and long values thus lie on both sides of the look-ahead limit.
  server.query(
      "create table ct_big (k int not null, v varchar(10) null, n numeric(10,2) null, "
      "c char(4) null, l varchar(300) null) "
      "insert ct_big select a.k * 100 + b.k, case when b.k % 3 = 0 then null else "
      "convert(varchar(10), b.k) end, (a.k * 100 + b.k) / 8.0, 'c', "
      "case when b.k = 7 then '" +
      std::string(250, 'l') + "' else 'x' end from ct_n a, ct_n b where a.k < 60");
  CtSession s;
  ASSERT_TRUE(s.connect(server.serverName(), server.user(), server.password()));
  bool failed = false;
  // The columns are fetched one at a time because run returns only the first column of a result.
  for (const char* column : {"k", "v", "n", "c", "l"}) {
    const std::string select = std::string("select ") + column + " from ct_big where k < ";
    std::vector<std::string> within = s.run(select + "5000 order by k", &failed);
    std::vector<std::string> beyond = s.run(select + "5001 order by k", &failed);
    ASSERT_EQ(within.size(), 5000u) << column;
    ASSERT_EQ(beyond.size(), 5001u) << column;
    // The longer query has one more row, k = 5000, and the ordering puts it last. Without it both
    // lists cover k from 0 to 4999.
    beyond.pop_back();
    EXPECT_EQ(within, beyond) << column;
  }
  EXPECT_FALSE(failed);
}

}  // namespace
