// The TDS 5.0 layer against FreeTDS's DB-Library, with a canned engine: login,
// result tokens and types, messages, procedures, attention, logout, packet sizes.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "Authenticator.h"
#include "FreeTdsConfig.h"
#include "LoginFile.h"
#include "PasswordHash.h"
#include "StubEngine.h"
#include "TdsClient.h"
#include "TdsServer.h"
#include "Files.h"
#include "TempDir.h"

using testsupport::BatchOutcome;
using testsupport::TdsClient;

namespace {

// Runs the TDS server inside the test process, on a thread of its own, with an engine that gives
// prepared replies, and connects to it over real sockets. Words such as two, print or rows 2 are
// therefore commands to that engine, not SQL. A request goes from the client library through the
// server to the engine, and the reply is judged by what the library makes of it. The engine is
// shared with the server's side, so tests can also look at its sessions directly. Input that
// DB-Library does not send on such a connection is built by hand through RawConnection.
dbs::tds::LoginFile stubLogins() {
  dbs::tds::LoginFile f;
  // The lowest iteration count keeps this cheap, as the hashes are made anew for each test.
  f.put({"alice", dbs::tds::PasswordHash::make("secret", dbs::tds::PasswordHash::MIN_ITERATIONS),
         "obs"});
  // This account's default database does not exist, which is what the tests of the fallback to
  // master need.
  f.put({"bob", dbs::tds::PasswordHash::make("pw", dbs::tds::PasswordHash::MIN_ITERATIONS),
         "nosuchdb"});
  return f;
}

// The members are built in the order they are declared, and that order matters. The server takes
// the engine and the authenticator, and the configuration needs the server's port, which must
// therefore be known before run is called. The thread starts last, in the constructor's body, when
// everything it uses is ready.
class ProtocolTest : public ::testing::Test {
 protected:
  ProtocolTest()
      : auth_(stubLogins()),
        server_(engine_, auth_, settings()),
        conf_(dir_.path(), {"STUBSRV"}, server_.port()) {
    // The engine receives the kill command, but the server holds the connections, so the engine
    // has to call back. The handler is set before the thread starts, so no session can run without
    // it.
    engine_.setKillHandler([this](int spid) { return server_.kill(spid); });
    thread_ = std::thread([this] { server_.run(); });
  }
  // stop makes run return, and join waits for that. Both must happen before the members are
  // destroyed: the loop uses server_, and destroying a thread that was not joined ends the
  // program.
  ~ProtocolTest() override {
    server_.stop();
    thread_.join();
  }

  // Static because it is called in the initialiser list, before the object is complete.
  static dbs::tds::TdsServer::Settings settings() {
    dbs::tds::TdsServer::Settings s;
    s.serverName = "STUBSRV";
    return s;
  }

  TdsClient::Login login(const std::string& user = "alice",
                         const std::string& password = "secret") {
    TdsClient::Login l;
    l.server = "STUBSRV";
    l.user = user;
    l.password = password;
    return l;
  }

  // Declared first and so destroyed last, after the configuration that was given its path.
  testsupport::TempDir dir_{"protocol"};
  stub::StubEngine engine_;
  dbs::tds::Authenticator auth_;
  dbs::tds::TdsServer server_;
  testsupport::FreeTdsConfig conf_;
  std::thread thread_;
};

TEST_F(ProtocolTest, LoginReachesTheEngineWithTheClientsIdentity) {
  auto c = TdsClient::connect(login());
  EXPECT_STREQ(dbname(c->handle()), "obs");
  int spid = std::stoi(c->scalar("select @@spid"));
  EXPECT_GT(spid, 0);
  auto sessions = engine_.sessions();
  // Each test has an engine of its own, so sessions of other tests cannot appear here.
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].spid, spid);
  EXPECT_EQ(sessions[0].user, "alice");
  // login() sets no program name, so this is the one the test client sends by default.
  EXPECT_EQ(sessions[0].program, "dbserver-tests");
  EXPECT_EQ(sessions[0].database, "obs");
  EXPECT_FALSE(sessions[0].host.empty());
}

TEST_F(ProtocolTest, RefusedLoginsReachBothHandlers) {
  struct Case {
    const char* user;
    const char* password;
  } cases[] = {{"alice", "wrong"}, {"nobody", "secret"}, {"alice", ""}};
  for (const auto& c : cases) {
    std::vector<testsupport::ServerMessage> messages;
    std::vector<testsupport::ClientError> errors;
    auto client = TdsClient::tryConnect(login(c.user, c.password), &messages, &errors);
    EXPECT_EQ(client, nullptr) << c.user;
    ASSERT_FALSE(messages.empty()) << c.user;
    EXPECT_EQ(messages[0].number, 4002);
    EXPECT_EQ(messages[0].severity, 14);
    EXPECT_FALSE(errors.empty());
  }
  // A refused login must not open an engine session, so the password is checked before the engine
  // is involved.
  EXPECT_TRUE(engine_.sessions().empty());
}

TEST_F(ProtocolTest, MissingDefaultDatabaseFallsBackToMaster) {
  auto c = TdsClient::connect(login("bob", "pw"));
  EXPECT_STREQ(dbname(c->handle()), "master");
  bool told = false;
  // The login succeeds and the missing database is only reported. The whole list is searched
  // because the place of message 4001 among the login messages does not matter.
  for (const auto& m : c->messages()) told = told || m.number == 4001;
  EXPECT_TRUE(told);
}

TEST_F(ProtocolTest, LoginDatabaseAndUseChangeTheClientsDatabase) {
  auto l = login("bob", "pw");
  // A database named in the login wins over the account's default; without it bob would end up in
  // master.
  l.database = "obs";
  auto c = TdsClient::connect(l);
  EXPECT_STREQ(dbname(c->handle()), "obs");
  c->run("use master");
  // dbname returns what the library last learned from the server, so it changes only if the reply
  // announces the new database.
  EXPECT_STREQ(dbname(c->handle()), "master");
  EXPECT_EQ(dbuse(c->handle(), "obs"), SUCCEED);
  EXPECT_STREQ(dbname(c->handle()), "obs");
}

// Both clients stay connected until the comparison, as distinct numbers are asked only of sessions
// open at the same time.
TEST_F(ProtocolTest, SpidsAreDistinctAmongLiveSessions) {
  auto a = TdsClient::connect(login());
  auto b = TdsClient::connect(login());
  EXPECT_NE(a->scalar("select @@spid"), b->scalar("select @@spid"));
}

}  // namespace

namespace {

// Every wire type as DB-Library reads it back: type code, value, NULL, empty string.
TEST_F(ProtocolTest, EveryWireTypeReadsBackAsDeclared) {
  auto c = TdsClient::connect(login());
  DBPROCESS* p = c->handle();
  ASSERT_EQ(dbcmd(p, "types"), SUCCEED);
  ASSERT_EQ(dbsqlexec(p), SUCCEED);
  ASSERT_EQ(dbresults(p), SUCCEED);
  // One entry for each column, in order. A null value stands for the long string of 300 x, which
  // is built in the comparison.
  struct Expect {
    int type;
    const char* value;
  } expect[] = {
      {SYBINT1, "200"},
      {SYBINT2, "-32000"},
      {SYBINT4, "2000000000"},
      {SYBREAL, "1.5"},
      {SYBFLT8, "2.25"},
      {SYBDATETIME, "2009-03-02 00:00:05.007"},
      {SYBDATETIME4, "2009-03-02 13:30:00.000"},
      {SYBCHAR, "abc"},
      {SYBCHAR, nullptr},  // 300 x
      {SYBTEXT, "some text"},
      {SYBIMAGE, "0x0001feff"},
      {SYBBIT, "1"},
  };
  ASSERT_EQ(dbnumcols(p), 12);
  ASSERT_EQ(dbnextrow(p), REG_ROW);
  for (int col = 1; col <= 12; ++col) {
    // DB-Library counts columns from 1 and the array from 0.
    const Expect& e = expect[col - 1];
    EXPECT_EQ(dbcoltype(p, col), e.type) << dbcolname(p, col);
    auto text = TdsClient::cellText(p, col);
    ASSERT_TRUE(text.has_value()) << dbcolname(p, col);
    EXPECT_EQ(*text, e.value ? std::string(e.value) : std::string(300, 'x')) << dbcolname(p, col);
  }
  DBDATEREC rec;
  // Column 6 is the datetime. Taking the raw value apart checks the stored ticks without going
  // through text: two ticks of 1/300 second are 6.67 ms, reported as 7.
  ASSERT_EQ(dbdatecrack(p, &rec, reinterpret_cast<DBDATETIME*>(dbdata(p, 6))), SUCCEED);
  EXPECT_EQ(rec.dateyear, 2009);
  EXPECT_EQ(rec.datemonth, 2);  // from 0
  EXPECT_EQ(rec.datedmonth, 2);
  EXPECT_EQ(rec.datesecond, 5);
  EXPECT_EQ(rec.datemsecond, 7);

  // NULL in every nullable type; bit cannot be NULL on the wire.
  ASSERT_EQ(dbnextrow(p), REG_ROW);
  // Stops at 11 because column 12 is the bit.
  for (int col = 1; col <= 11; ++col) {
    EXPECT_EQ(dbdatlen(p, col), 0) << dbcolname(p, col);
    EXPECT_FALSE(TdsClient::cellText(p, col).has_value()) << dbcolname(p, col);
  }
  // An empty string arrives as one blank.
  ASSERT_EQ(dbnextrow(p), REG_ROW);
  // These are the two char columns and the text column. A length of 0 was just seen to mean NULL,
  // so the blank is what keeps an empty string apart from it.
  for (int col : {8, 9, 10})
    EXPECT_EQ(TdsClient::cellText(p, col), std::string(" ")) << dbcolname(p, col);
  EXPECT_EQ(dbnextrow(p), NO_MORE_ROWS);
  EXPECT_EQ(dbresults(p), NO_MORE_RESULTS);
}

TEST_F(ProtocolTest, SeveralResultSetsAndAFailureInTheMiddle) {
  auto c = TdsClient::connect(login());
  BatchOutcome two = c->run("two");
  ASSERT_EQ(two.results.size(), 2u);
  EXPECT_EQ(two.results[0].rows.size(), 1u);
  EXPECT_EQ(two.results[1].rows.size(), 2u);
  EXPECT_EQ(two.results[1].count, 2);

  // The failure lies between two good statements. The call succeeds because the first statement
  // did, and the failure shows up as a result of its own that is not ok.
  BatchOutcome obo = c->run("okbadok");
  EXPECT_TRUE(obo.execOk);
  ASSERT_EQ(obo.results.size(), 3u);
  EXPECT_TRUE(obo.results[0].ok);
  EXPECT_FALSE(obo.results[1].ok);
  EXPECT_TRUE(obo.results[2].ok);
  EXPECT_EQ(obo.results[2].rows.size(), 3u);
  ASSERT_EQ(obo.messages.size(), 1u);
  EXPECT_EQ(obo.messages[0].number, 208);
  EXPECT_EQ(obo.messages[0].severity, 16);
  EXPECT_EQ(obo.messages[0].server, "STUBSRV");

  // Here the first statement fails, so the call itself reports failure although the reply goes on.
  // The rows of the second statement must still be delivered.
  BatchOutcome bo = c->run("badok");
  EXPECT_FALSE(bo.execOk);
  bool rowsArrived = false;
  // Looks for the two rows in any result, so the test does not depend on whether the failed
  // statement has an entry of its own.
  for (const auto& rs : bo.results) rowsArrived = rowsArrived || rs.rows.size() == 2;
  EXPECT_TRUE(rowsArrived);
  bool clientError = false;
  // 20018 is the error DB-Library raises itself when a server message reports a failure, so the
  // client sees both.
  for (const auto& e : c->errors()) clientError = clientError || e.number == 20018;
  EXPECT_TRUE(clientError);
}

TEST_F(ProtocolTest, CountIsReadableStraightAfterSqlexec) {
  auto c = TdsClient::connect(login());
  BatchOutcome o = c->run("count 7");
  // The count must be known as soon as the call returns, not only after the results have been
  // read.
  EXPECT_EQ(o.countAfterExec, 7);
}

TEST_F(ProtocolTest, PrintIsAMessageWithoutClientError) {
  auto c = TdsClient::connect(login());
  c->clearMessages();
  BatchOutcome o = c->run("print");
  EXPECT_TRUE(o.execOk);
  ASSERT_EQ(o.messages.size(), 1u);
  EXPECT_EQ(o.messages[0].text, "hello");
  // Severity 0 marks plain information, so the library raises no error of its own as it does for a
  // failed statement.
  EXPECT_EQ(o.messages[0].severity, 0);
  EXPECT_TRUE(c->errors().empty());
}

TEST_F(ProtocolTest, ProcedureReplyCarriesRowsAndReturnStatus) {
  auto c = TdsClient::connect(login());
  BatchOutcome o = c->run("proc");
  ASSERT_EQ(o.results.size(), 1u);
  EXPECT_EQ(o.results[0].rows.size(), 2u);
  // The return status follows the rows and is kept with their result, so the reply counts as one
  // result, not two.
  EXPECT_EQ(o.results[0].returnStatus, 5);
}

TEST_F(ProtocolTest, UnencodableValueBecomesAnErrorNotAWrongValue) {
  auto c = TdsClient::connect(login());
  BatchOutcome o = c->run("overflow");
  ASSERT_FALSE(o.messages.empty());
  EXPECT_EQ(o.messages[0].number, 247);
  // Only the second statement's rows arrive.
  std::vector<std::string> names;
  // Results that failed or have no columns are passed over. What remains must be the one set with
  // column n, so nothing of the first statement may look like a good result.
  for (const auto& rs : o.results) {
    if (rs.ok && !rs.columns.empty()) names.push_back(rs.columns[0].name);
  }
  EXPECT_EQ(names, std::vector<std::string>{"n"});
  // The reply must have ended properly, or this next command would read what was left of it.
  EXPECT_FALSE(c->scalar("select @@spid").empty());
}

TEST_F(ProtocolTest, EngineExceptionIsAServerErrorAndTheSessionGoesOn) {
  auto c = TdsClient::connect(login());
  BatchOutcome o = c->run("throw");
  EXPECT_FALSE(o.execOk);
  ASSERT_FALSE(o.messages.empty());
  // The text of the exception is passed on to the client inside the message.
  EXPECT_NE(o.messages[0].text.find("engine trouble"), std::string::npos);
  // The same connection is used again, so the exception ended the batch but not the session.
  EXPECT_EQ(c->run("rows 2").results.at(0).rows.size(), 2u);
}

TEST_F(ProtocolTest, LongBatchesAndValuesSpanPackets) {
  // 0 leaves the packet size to the library, while 4096 is requested and must be granted.
  for (int packet : {0, 4096}) {
    auto l = login();
    l.packetSize = packet;
    auto c = TdsClient::connect(l);
    if (packet) {
      EXPECT_EQ(dbgetpacket(c->handle()), packet);
    }
    std::string text;
    while (text.size() < 5000) text += "Grüße, 0123456789 ";
    // The phrase takes 20 bytes in UTF-8, so the text is 5000 bytes long. A packet of 4096 carries
    // 4088 after its header, so the batch needs more than one, and so does the echoed value.
    BatchOutcome o = c->run("echo " + text);
    ASSERT_EQ(o.results.size(), 1u);
    ASSERT_EQ(o.results[0].rows.size(), 1u);
    EXPECT_EQ(o.results[0].rows[0][0], text);
    // Here the reply is long because of many rows, not because of one long value.
    EXPECT_EQ(c->run("rows 3000").results.at(0).rows.size(), 3000u);
  }
}

TEST_F(ProtocolTest, CancelMidResultResynchronises) {
  auto c = TdsClient::connect(login());
  DBPROCESS* p = c->handle();
  // More than the socket buffers hold, so that the attention arrives mid-reply.
  ASSERT_EQ(dbcmd(p, "rows 100000"), SUCCEED);
  ASSERT_EQ(dbsqlexec(p), SUCCEED);
  ASSERT_EQ(dbresults(p), SUCCEED);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(dbnextrow(p), REG_ROW);
  // dbcancel sends an attention and throws away what still arrives until the server acknowledges
  // it. If the two sides disagreed about where that is, the next batch would read old rows.
  EXPECT_EQ(dbcancel(p), SUCCEED);
  EXPECT_EQ(c->run("rows 2").results.at(0).rows.size(), 2u);
}

TEST_F(ProtocolTest, CancelAfterTheWholeReplyIsStillAnswered) {
  auto c = TdsClient::connect(login());
  DBPROCESS* p = c->handle();
  ASSERT_EQ(dbcmd(p, "rows 1"), SUCCEED);
  ASSERT_EQ(dbsqlexec(p), SUCCEED);
  ASSERT_EQ(dbresults(p), SUCCEED);
  // Reads the result to its end, so the cancel comes when no row is left to stop.
  while (dbnextrow(p) == REG_ROW) {
  }
  EXPECT_EQ(dbcancel(p), SUCCEED);
  // The next batch must get its own two rows and not a late answer to the cancel.
  EXPECT_EQ(c->run("rows 2").results.at(0).rows.size(), 2u);
}

TEST_F(ProtocolTest, CancelWhileTheEngineWorks) {
  auto c = TdsClient::connect(login());
  DBPROCESS* p = c->handle();
  ASSERT_EQ(dbcmd(p, "sleep 200"), SUCCEED);
  // dbsqlsend returns without waiting for the reply, unlike dbsqlexec, so the cancel goes out
  // while the engine is still busy.
  ASSERT_EQ(dbsqlsend(p), SUCCEED);
  EXPECT_EQ(dbcancel(p), SUCCEED);
  EXPECT_EQ(c->run("rows 2").results.at(0).rows.size(), 2u);
}

TEST_F(ProtocolTest, LogoutEndsTheEngineSession) {
  {
    auto c = TdsClient::connect(login());
    EXPECT_EQ(engine_.liveSessions.load(), 1);
  }
  // The server handles the logout on its own threads, after the client has gone, so the count is
  // polled for up to 200 times 5 ms, about one second.
  for (int i = 0; i < 200 && engine_.liveSessions.load() != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(engine_.liveSessions.load(), 0);
}

TEST_F(ProtocolTest, KilledSessionLooksLikeADeadConnection) {
  auto victim = TdsClient::connect(login());
  auto other = TdsClient::connect(login());
  std::string spid = victim->scalar("select @@spid");
  // The engine passes this to the handler set in the fixture, which has the server end the other
  // session.
  other->run("kill " + spid);
  BatchOutcome o = victim->run("rows 1");
  EXPECT_TRUE(!o.execOk || DBDEAD(victim->handle()));
  // The library marks the connection dead only when it tries to use it, which the batch above made
  // it do.
  EXPECT_TRUE(DBDEAD(victim->handle()));
  EXPECT_EQ(other->run("rows 1").results.at(0).rows.size(), 1u);
}

TEST_F(ProtocolTest, TenConcurrentClients) {
  std::vector<std::thread> threads;
  // Atomic because ten threads add to it. The threads hold references to locals of this function,
  // so they are joined before it returns.
  std::atomic<int> good{0};
  for (int t = 0; t < 10; ++t) {
    threads.emplace_back([&] {
      auto c = TdsClient::connect(login());
      int ok = 0;
      // Each comparison adds 1 or 0, so 50 means that each round got its 20 rows and none from
      // another client's reply.
      for (int i = 0; i < 50; ++i) ok += c->run("rows 20").results.at(0).rows.size() == 20u;
      if (ok == 50) ++good;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), 10);
}

// Raw sockets for what DB-Library never sends on a 5.0 connection.
class RawConnection {
 public:
  explicit RawConnection(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
      throw std::runtime_error("connect");
    // A server that neither answers nor closes makes recv fail after 5 seconds, so the test fails
    // instead of hanging.
    timeval tv{5, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~RawConnection() { ::close(fd_); }
  // Sends one packet with its 8-byte header. Byte 0 is the type, and status 1 in byte 1 marks the
  // last packet of a message. Bytes 2 and 3 hold the length with the header counted in, high byte
  // first: "rows 2" has 6 bytes, so they are 0 and 14.
  void send(uint8_t type, const std::string& payload) {
    std::string p(8, '\0');
    p[0] = static_cast<char>(type);
    p[1] = 1;
    size_t len = payload.size() + 8;
    p[2] = static_cast<char>(len >> 8);
    p[3] = static_cast<char>(len & 0xff);
    p += payload;
    ASSERT_EQ(::write(fd_, p.data(), p.size()), static_cast<ssize_t>(p.size()));
  }
  // The payload of one whole reply message; empty when the server closed.
  std::string reply() {
    std::string out;
    // A message may span packets, so payloads are joined until a header has the last-packet bit
    // set.
    for (;;) {
      char h[8];
      if (!readAll(h, 8)) return out;
      // Without the casts, a char that is signed would turn a byte of 0x80 or more into a negative
      // number.
      size_t len = (static_cast<unsigned char>(h[2]) << 8) | static_cast<unsigned char>(h[3]);
      std::string body(len - 8, '\0');
      if (!readAll(&body[0], body.size())) return out;
      out += body;
      if (h[1] & 1) return out;
    }
  }
  bool closedByServer() {
    char c;
    // recv returns 0 only when the other side has closed. A byte still waiting or a timeout
    // therefore counts as not closed.
    return ::recv(fd_, &c, 1, 0) == 0;
  }

 private:
  bool readAll(char* p, size_t n) {
    while (n) {
      // TCP may deliver fewer bytes than asked for, so this repeats until n is used up. With n =
      // 0, a packet without payload, it succeeds at once.
      ssize_t r = ::recv(fd_, p, n, 0);
      if (r <= 0) return false;
      p += r;
      n -= static_cast<size_t>(r);
    }
    return true;
  }
  int fd_;
};

// Builds a login record of fixed size. Each name has a field of 30 bytes with its length in the
// byte after it, so fields start 31 apart: "alice" at 31 has its length 5 at 61. Values must not
// be longer than 30 bytes, or they would run into the length byte.
std::string loginRecord(const std::string& user, const std::string& password, uint8_t tdsMajor) {
  std::string r(568, '\0');
  auto put = [&r](size_t off, const std::string& v) {
    r.replace(off, v.size(), v);
    r[off + 30] = static_cast<char>(v.size());
  };
  put(0, "rawhost");
  put(31, user);
  put(62, password);
  r[458] = static_cast<char>(tdsMajor);
  // The packet size is sent as text in a field of six bytes, so its length, 3, goes to 557 + 6 =
  // 563.
  r.replace(557, 3, "512");
  r[563] = 3;
  return r;
}

TEST_F(ProtocolTest, PreloginIsAnsweredByClosingTheSocket) {
  RawConnection raw(server_.port());
  // The length is given explicitly because the payload contains zero bytes, which would end a C
  // string.
  raw.send(0x12, std::string("\x00\x00\x1a\x00\x06\xff", 6));
  EXPECT_TRUE(raw.closedByServer());
}

TEST_F(ProtocolTest, OldStyleTextQueriesAndUnknownTokens) {
  RawConnection raw(server_.port());
  // A login with version 4 leads to the older form of request, plain query text in a packet of
  // type 1.
  raw.send(0x02, loginRecord("alice", "secret", 4));
  std::string ack = raw.reply();
  // 0xAD is the token that acknowledges a login.
  ASSERT_NE(ack.find(static_cast<char>(0xAD)), std::string::npos);
  raw.send(0x01, "rows 2");
  std::string rows = raw.reply();
  EXPECT_NE(rows.find("row 2"), std::string::npos);
  raw.send(0x0F, std::string("\xE6\x00\x00", 3));  // an RPC token: not supported
  std::string err = raw.reply();
  // The unknown token is answered with an error and the connection stays open, which the attention
  // sent next relies on.
  EXPECT_NE(err.find("unsupported request token 0xE6"), std::string::npos);
  raw.send(0x06, "");  // attention with nothing running
  std::string done = raw.reply();
  // The answer is a single DONE token: one byte of token, two of status, two of state and four of
  // row count. Bit 0x20 in the status acknowledges the attention.
  ASSERT_EQ(done.size(), 9u);
  EXPECT_EQ(static_cast<unsigned char>(done[0]), 0xFD);
  EXPECT_EQ(done[1], 0x20);
  // This is the logout token. It gets a DONE as well, and only then does the server close the
  // connection.
  raw.send(0x0F, std::string("\x71\x00", 2));
  EXPECT_EQ(static_cast<unsigned char>(raw.reply()[0]), 0xFD);
  EXPECT_TRUE(raw.closedByServer());
}

}  // namespace

namespace {

// With "tds version = auto" FreeTDS probes with a 7.x PRELOGIN first; the closed
// socket makes it fall back to a 5.0 login.
TEST_F(ProtocolTest, AutoVersionClientsFallBackTo50) {
  testsupport::TempDir base("auto");
  {
    // A second configuration with another server name, pointing at the fixture's port. The inner
    // scope ends its life before the directory it was given is removed.
    testsupport::FreeTdsConfig autoConf(base.path(), {"AUTOSRV"}, server_.port());
    std::string conf = autoConf.path();
    std::string text = testsupport::readFile(conf);
    size_t pos;
    // The old phrase is 17 characters long and does not occur in the new one, so the loop ends
    // once each has been replaced.
    while ((pos = text.find("tds version = 5.0")) != std::string::npos)
      text.replace(pos, 17, "tds version = auto");
    testsupport::writeFileAtomically(conf, text);
    auto l = login();
    l.server = "AUTOSRV";
    auto c = TdsClient::connect(l);
    // Getting rows back shows that the second attempt logged in fully, not merely that a socket
    // was opened.
    EXPECT_EQ(c->run("rows 2").results.at(0).rows.size(), 2u);
  }
}

}  // namespace
