// Transactions, cancels, disconnects and concurrent sessions on the real engine.
#include <atomic>
#include <chrono>
#include <thread>

#include "ServerTestBase.h"

using testsupport::BatchOutcome;
using testsupport::TdsClient;

namespace {

using TransactionTest = ServerTest;

// The cases run in order on one connection and one table, so each starts from the transaction
// count and rows the previous one left. The first opens two levels and commits one, leaving count
// 1 and nothing visible outside; "commit A1" then publishes both rows. In the third, rollback A1
// also undoes row 4, although A2 had committed.
TEST_F(TransactionTest, NestedNamedTransactions) {
  auto c = connect();
  auto other = connect();
  ok(*c, "create table nested (k int)");
  struct Case {
    const char* batch;
    const char* trancountAfter;
    const char* rowsAfterwards;  // seen by another session once the batch ends
  } cases[] = {
      {"begin Tran A1 insert nested values (1) begin Tran A2 insert nested values (2) commit A2",
       "1", "0"},
      {"commit A1", "0", "2"},
      {"begin Tran A1 insert nested values (3) begin Tran A2 insert nested values (4) commit A2 "
       "rollback A1",
       "0", "2"},
      {"begin tran insert nested values (5) rollback tran", "0", "2"},
      {"commit tran", "0", "2"},  // at count 0: a silent success
      {"begin transaction insert nested values (6) commit work", "0", "3"},
  };
  for (const auto& cs : cases) {
    BatchOutcome o = c->run(cs.batch);
    EXPECT_TRUE(o.execOk) << cs.batch;
    for (const auto& m : o.messages) EXPECT_LE(m.severity, 10) << cs.batch << ": " << m.text;
    EXPECT_EQ(c->scalar("select @@trancount"), cs.trancountAfter) << cs.batch;
    // After the first case c still holds its transaction open, so this read must return the
    // committed rows without waiting for it.
    EXPECT_EQ(other->scalar("select count(*) from nested"), cs.rowsAfterwards) << cs.batch;
  }
}

TEST_F(TransactionTest, DisconnectRollsBack) {
  auto writer = connect();
  ok(*writer, "create table pending (k int)");
  struct Case {
    const char* how;
    bool drop;
  } cases[] = {{"logout", false}, {"dropped socket", true}};
  for (const auto& cs : cases) {
    auto c = connect();
    // Fetched while the connection still works, because dropSession needs it to pick the session
    // to cut.
    int spid = std::stoi(c->scalar("select @@spid"));
    ok(*c, "begin tran insert pending values (1)");
    if (cs.drop) {
      server_.dropSession(spid);
      c->run("select 1");  // finds the connection dead
      EXPECT_TRUE(DBDEAD(c->handle())) << cs.how;
    }
    // For the logout case this is what ends the session with its transaction still open. In the
    // other case the server side is already cut and only the client's end is released.
    c.reset();
    // The write lock is free again once the session's transaction is gone.
    auto start = std::chrono::steady_clock::now();
    ok(*writer, "begin tran insert pending values (2) commit tran");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << cs.how;
    // The writer inserts only k = 2, so a row with k = 1 could only be an abandoned insert that
    // survived.
    EXPECT_EQ(writer->scalar("select count(*) from pending where k = 1"), "0") << cs.how;
  }
}

TEST_F(TransactionTest, CancelMidResultLeavesTheConnectionUsable) {
  auto c = connect();
  ok(*c, "create table big (k int, v varchar(40) null)");
  std::string inserts;
  for (int i = 0; i < 3000; ++i)
    inserts += "insert big values (" + std::to_string(i) + ", 'padding padding padding')\n";
  // One transaction around all 3000 inserts avoids a commit for each row.
  ok(*c, "begin tran " + inserts + " commit tran");
  DBPROCESS* p = c->handle();
  ASSERT_EQ(dbcmd(p, "select k, v from big order by k select count(*) from big"), SUCCEED);
  ASSERT_EQ(dbsqlexec(p), SUCCEED);
  ASSERT_EQ(dbresults(p), SUCCEED);
  // Ten of 3000 rows are read and the second select is untouched, so the cancel has to discard the
  // rest of one result and all of another. Leftovers would otherwise be in the way of the next
  // command.
  for (int i = 0; i < 10; ++i) ASSERT_EQ(dbnextrow(p), REG_ROW);
  EXPECT_EQ(dbcancel(p), SUCCEED);
  EXPECT_EQ(c->scalar("select count(*) from big"), "3000");
  // A cancel after the whole reply has been read is answered as well.
  ASSERT_EQ(dbcmd(p, "select 1"), SUCCEED);
  ASSERT_EQ(dbsqlexec(p), SUCCEED);
  // Reads all results and rows, so no part of the reply is pending when dbcancel is called.
  while (dbresults(p) == SUCCEED)
    while (dbnextrow(p) == REG_ROW) {
    }
  EXPECT_EQ(dbcancel(p), SUCCEED);
  EXPECT_EQ(c->scalar("select 2"), "2");
}

TEST_F(TransactionTest, TenConcurrentClients) {
  {
    auto c = connect();
    ok(*c, "create table shared (client int, n int)");
  }
  constexpr int CLIENTS = 10, ROWS = 50;
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < CLIENTS; ++t) {
    // t is captured by value because the loop changes it while threads run. The rest is captured
    // by reference, which holds because all threads are joined before those locals go away.
    threads.emplace_back([&, t] {
      try {
        auto c = connect();
        bool allOk = true;
        for (int i = 0; i < ROWS; ++i) {
          BatchOutcome o =
              c->run("insert shared values (" + std::to_string(t) + ", " + std::to_string(i) + ")");
          allOk = allOk && o.execOk && o.countAfterExec == 1;
        }
        // Each client counts only its own rows, so the expected 50 does not depend on how far the
        // others have got.
        allOk = allOk && c->scalar("select count(*) from shared where client = " +
                                   std::to_string(t)) == std::to_string(ROWS);
        if (allOk) ++good;
      } catch (const std::exception& e) {
        // An exception leaving a thread function would terminate the whole test program, so it is
        // turned into a test failure here.
        ADD_FAILURE() << "client " << t << ": " << e.what();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), CLIENTS);
  auto c = connect();
  EXPECT_EQ(c->scalar("select count(*) from shared"), std::to_string(CLIENTS * ROWS));
}

}  // namespace
