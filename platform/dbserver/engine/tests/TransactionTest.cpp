// @@trancount transactions, and locking between sessions.
#include <chrono>

#include "EngineFixture.h"

namespace dbs {

TEST_F(EngineTest, NestedNamedTransactionsCommitAtTheOutermost) {
  ok("create table t (a int not null)");
  auto other = open();
  // The flag belongs to the batch result: it tells whether the session is still in a transaction
  // once the batch has ended.
  EXPECT_TRUE(run("begin Tran A1").inTransaction);
  ok("begin Tran A2");
  EXPECT_EQ(one("select @@trancount"), "2");
  ok("insert t values (1)");
  // This commit only lowers @@trancount from 2 to 1. The second session sees the row after the
  // commit that brings it to 0.
  EXPECT_TRUE(run("commit A2").inTransaction);
  EXPECT_EQ(one("select count(*) from t", other.get()), "0");  // not committed yet
  EXPECT_FALSE(run("commit A1").inTransaction);
  EXPECT_EQ(one("select count(*) from t", other.get()), "1");
  // A commit without a transaction is a silent success.
  StatementResult c = ok("commit transaction");
  EXPECT_FALSE(c.failed);
  EXPECT_FALSE(session_->inTransaction());
}

TEST_F(EngineTest, RollbackUndoesEveryLevel) {
  ok("create table t (a int not null)");
  ok("begin tran");
  ok("begin tran inner_one");
  ok("insert t values (1)");
  // No transaction named A1 was begun here, yet the rollback takes effect and @@trancount goes
  // from 2 straight to 0.
  BatchResult b = run("rollback A1");
  EXPECT_FALSE(b.inTransaction);
  EXPECT_EQ(one("select @@trancount"), "0");
  EXPECT_EQ(one("select count(*) from t"), "0");
  ok("rollback work");  // nothing to roll back
}

TEST_F(EngineTest, AFailedStatementKeepsTheTransaction) {
  ok("create table t (a int not null, constraint t_pk primary key (a))");
  ok("begin tran");
  ok("insert t values (1)");
  // The duplicate key undoes its own statement and nothing else: the first row survives, and the
  // commit below leaves rows 1 and 2.
  EXPECT_EQ(error("insert t values (1)"), 2601);
  EXPECT_TRUE(session_->inTransaction());
  ok("insert t values (2)");
  ok("commit");
  EXPECT_EQ(one("select count(*) from t"), "2");
}

TEST_F(EngineTest, ClosingASessionRollsBackItsTransaction) {
  ok("create table t (a int not null)");
  auto other = open();
  ok("begin tran", other.get());
  ok("insert t values (1)", other.get());
  // The session goes while its insert is uncommitted. The default session then sees no row and can
  // write at once.
  other.reset();
  EXPECT_EQ(one("select count(*) from t"), "0");
  ok("insert t values (2)");  // the lock went with it
}

TEST_F(EngineTest, WaitingTooLongForAnotherSessionsLockIs1205) {
  // A short wait keeps the test quick; session b has to run into this limit twice below.
  engine_->setBusyTimeout(150);
  auto a = open();
  auto b = open();
  ok("create table t (a int not null)", a.get());
  ok("begin tran", a.get());
  ok("insert t values (1)", a.get());
  EXPECT_EQ(one("select count(*) from t", b.get()), "0");  // readers are not blocked
  auto start = std::chrono::steady_clock::now();
  // The batch has two statements, but a single result is expected: 1205 ends the batch, so the
  // select gives none.
  BatchResult r = run("insert t values (2) select 'not reached'", b.get());
  auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(r.statements.size(), 1u);  // a deadlock victim loses the rest of its batch
  ASSERT_EQ(r.statements[0].messages.size(), 1u);
  EXPECT_EQ(r.statements[0].messages[0].number, 1205);
  EXPECT_EQ(r.statements[0].messages[0].severity, 13);
  // The bound lies below the 150 ms set above, which leaves room for timer inaccuracy while still
  // proving that the statement waited.
  EXPECT_GE(waited, std::chrono::milliseconds(100));
  // A begin tran already needs the lock that session a holds, so it fails before anything is
  // written, and b must not be left counted as in a transaction.
  EXPECT_EQ(error("begin tran", nullptr, b.get()), 1205);
  EXPECT_FALSE(b->inTransaction());
  ok("commit", a.get());
  ok("insert t values (3)", b.get());
  // Rows 1 and 3: the insert of 2 was refused and is not retried.
  EXPECT_EQ(one("select count(*) from t", b.get()), "2");
}

TEST_F(EngineTest, DdlInsideATransactionRollsBack) {
  ok("begin tran");
  ok("create table gone (a int not null)");
  ok("insert gone values (1)");
  ok("rollback");
  EXPECT_EQ(error("select * from gone"), 208);
  // Creating the table again succeeds only if the rollback removed its definition as well as its
  // row.
  ok("create table gone (a int not null)");
}

}  // namespace dbs
