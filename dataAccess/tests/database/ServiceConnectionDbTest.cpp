// The service connection against a live stand-in server: borrowing, select-list
// mapping, named nested transactions, and what a holder leaves behind at release.
#include <gtest/gtest.h>

#include <map>

#include "ConnectionPool.h"
#include "DaDbTest.h"
#include "ServiceConnectionStub.h"
#include "ServiceConnectionSyb.h"

namespace {

using testsupport::LogCapture;

// The tables are made once for the suite. sel_t keeps its single row throughout, while tx_t is
// emptied before each test, so its row count shows only what that test committed.
class ServiceConnectionDbTest : public testsupport::DbSuite {
 protected:
  static void SetUpTestSuite() {
    DbSuite::SetUpTestSuite();
    // The column name date_from holds the text "from" on purpose: one select case depends on it.
    db().query("create table sel_t (a int, b int, x int, y int, date_from int, name int)");
    db().query("insert into sel_t (a, b, x, y, date_from, name) values (1, 2, 3, 4, 5, 6)");
    db().query("create table tx_t (id int)");
  }
  void SetUp() override { db().query("delete from tx_t"); }

  // The fixture owns the object, so the pointer is good until the next call or the end of the
  // test. A second call builds the new object before the old one is destroyed.
  ServiceConnectionSyb* connection() {
    conn_ = std::make_unique<ServiceConnectionSyb>(db().serverName(), db().user(), db().password(),
                                                   "NONE");
    return conn_.get();
  }

  // The next borrower of the pooled connection finds no transaction open.
  void expectNextBorrowerStartsClean() {
    // A failed ASSERT in here leaves only this helper, not the test that called it.
    ServiceConnectionSyb next(db().serverName(), db().user(), db().password(), "NONE");
    ASSERT_EQ(0, next.acquire());
    SybaseResultSet r = next.execute("select @@trancount");
    ASSERT_TRUE(r.hasResultSet() && r.next());
    EXPECT_EQ(0, r.getLongValue(1));
    r.releaseResults();
  }

  static int rowsOf(const std::string& table) {
    return std::stoi(scalar("select count(*) from " + table));
  }

  std::unique_ptr<ServiceConnectionSyb> conn_;
};

TEST_F(ServiceConnectionDbTest, AcquireTwiceBorrowsOneConnection) {
  ServiceConnectionSyb& c = *connection();
  // The pool may already hold connections from earlier tests, so the check below allows growth by
  // at most one instead of expecting a fixed size.
  const int size = ConnectionPool::instance()->size();
  ASSERT_EQ(0, c.acquire());
  SybaseConnection* held = c.getConnection();
  ASSERT_NE(nullptr, held);
  // A repeated acquire succeeds and keeps the same connection. Acquires are not counted: the
  // single release below already leaves the holder without one.
  EXPECT_EQ(0, c.acquire());
  EXPECT_EQ(held, c.getConnection());
  EXPECT_LE(ConnectionPool::instance()->size(), size + 1);
  EXPECT_EQ(0, c.release());
  EXPECT_EQ(nullptr, c.getConnection());
}

TEST_F(ServiceConnectionDbTest, WithoutAConnectionNothingRunsAndReleaseFailsSilently) {
  ServiceConnectionSyb& c = *connection();
  LogCapture log;
  // The silence must be checked before execute() runs, because that call does write to the log.
  EXPECT_EQ(-1, c.release());
  EXPECT_EQ("", log.text());
  // Without a connection execute() still returns a result object; the failure shows as
  // commandSucceeded() 0 and a row count of -1.
  SybaseResultSet r = c.execute("select 1");
  EXPECT_EQ(0, r.commandSucceeded());
  EXPECT_EQ(-1, r.getRowCount());
  EXPECT_EQ(-1, c.beginTransaction());
  EXPECT_EQ(-1, c.commitTransaction());
  EXPECT_TRUE(log.has("KestFileDAOSyb::executeQuery. No connection available")) << log.text();
}

TEST_F(ServiceConnectionDbTest, AServerThatRefusesTheLoginGivesNoConnection) {
  // Built by hand because connection() passes the right password.
  ServiceConnectionSyb c(db().serverName(), db().user(), "wrong", "NONE");
  LogCapture log;
  EXPECT_EQ(-1, c.acquire());
  EXPECT_TRUE(log.has("Could not establish a connection")) << log.text();
}

// One select case: before is the map handed in, after the map expected back, and executed tells
// whether the query text must reach the server.
struct SelectCase {
  const char* query;
  std::map<std::string, int> before;
  int result;
  std::map<std::string, int> after;
  bool executed;
};

// Columns are numbered from 1 in list order, and blanks are dropped from names, so "name as n"
// becomes "nameasn". A name already in the map keeps its number: "a, b, a" leaves a at 1, and a
// preset b of 9 stays 9. A result of -1 has two sources: the update is turned away unsent, while
// the unknown column is sent and fails on the server.
TEST_F(ServiceConnectionDbTest, ExecuteSelectMapsTheSelectListAsWritten) {
  const SelectCase cases[] = {
      {"select a, b from sel_t", {}, 0, {{"a", 1}, {"b", 2}}, true},
      {"SELECT DISTINCT x,y FROM sel_t", {}, 0, {{"x", 1}, {"y", 2}}, true},
      {"select distinct x , y from sel_t", {}, 0, {{"x", 1}, {"y", 2}}, true},
      {"update sel_t set a = 1", {}, -1, {}, false},
      // The list ends at the "from" inside the first column's name.
      {"select date_from, x from sel_t", {}, 0, {{"date_", 1}}, true},
      // Neither "from" nor "FROM": nothing mapped, still executed.
      {"select a, b From sel_t", {}, 0, {}, true},
      {"select a, b, a from sel_t", {}, 0, {{"a", 1}, {"b", 2}}, true},
      {"select a, b from sel_t", {{"b", 9}, {"z", 4}}, 0, {{"a", 1}, {"b", 9}, {"z", 4}}, true},
      {"select name as n, sel_t.x from sel_t", {}, 0, {{"nameasn", 1}, {"sel_t.x", 2}}, true},
      {"select nosuchcolumn from sel_t", {}, -1, {}, true},
  };
  ServiceConnectionSyb& c = *connection();
  ASSERT_EQ(0, c.acquire());
  for (const SelectCase& sc : cases) {
    std::map<std::string, int> columns = sc.before;
    SybaseResultSet rs;
    // Taken afresh for each case, so that batches of earlier cases cannot satisfy the search
    // below.
    const size_t mark = journalMark();
    LogCapture log;
    EXPECT_EQ(sc.result, c.executeSelect(sc.query, rs, columns)) << sc.query;
    EXPECT_EQ(sc.after, columns) << sc.query;
    const std::vector<std::string> sent = batchesSince(mark);
    // The whole batch is compared, so the query must arrive exactly as written.
    EXPECT_EQ(sc.executed, std::find(sent.begin(), sent.end(), sc.query) != sent.end()) << sc.query;
    // The update is left out here: it is never sent, so there is no server error to look for.
    if (sc.result == -1 && sc.executed) {
      EXPECT_TRUE(log.has(std::string("Error executing SQL command ") + sc.query)) << log.text();
      // The explicit-values constructor installed the error handler.
      EXPECT_TRUE(log.has("Error number: 207")) << log.text();
    }
    // The next case runs on the same connection, so these results are let go first.
    rs.releaseResults();
  }
  c.release();
}

// The number in a name is the nesting depth. Two begins give A1 and A2; the commit closes A2 and
// brings the depth back to 1, so the next begin is A2 again. After its rollback the last commit
// closes A1.
TEST_F(ServiceConnectionDbTest, NestedTransactionsSendNamedStatementsInnermostFirst) {
  ServiceConnectionSyb& c = *connection();
  ASSERT_EQ(0, c.acquire());
  const size_t mark = journalMark();
  EXPECT_EQ(0, c.beginTransaction());
  EXPECT_EQ(0, c.beginTransaction());
  EXPECT_EQ(0, c.commitTransaction());
  EXPECT_EQ(0, c.beginTransaction());
  EXPECT_EQ(0, c.rollbackTransaction());
  EXPECT_EQ(0, c.commitTransaction());
  LogCapture log;
  // At depth 0 both calls fail with the log text of a missing connection, although one is held.
  // Neither adds a batch to the expected list.
  EXPECT_EQ(-1, c.commitTransaction());
  EXPECT_EQ(-1, c.rollbackTransaction());
  EXPECT_TRUE(log.has("KestFileDAOSyb::executeQuery. No connection available")) << log.text();
  const std::vector<std::string> expected = {"begin Tran A1", "begin Tran A2", "commit A2",
                                             "begin Tran A2", "rollback A2",   "commit A1"};
  EXPECT_EQ(expected, batchesSince(mark));
  EXPECT_EQ(0, c.release());
}

TEST_F(ServiceConnectionDbTest, CommittedWorkIsKept) {
  ServiceConnectionSyb& c = *connection();
  ASSERT_EQ(0, c.acquire());
  ASSERT_EQ(0, c.beginTransaction());
  // commandSucceeded() gives 1 for success, unlike the service methods, which give 0.
  ASSERT_EQ(1, c.execute("insert into tx_t (id) values (1)").commandSucceeded());
  ASSERT_EQ(0, c.commitTransaction());
  ASSERT_EQ(0, c.release());
  // Counted after the release, so the row has outlived the borrow.
  EXPECT_EQ(1, rowsOf("tx_t"));
}

TEST_F(ServiceConnectionDbTest, ATransactionLeftOpenIsRolledBackAtRelease) {
  {
    ServiceConnectionSyb& c = *connection();
    ASSERT_EQ(0, c.acquire());
    ASSERT_EQ(0, c.beginTransaction());
    ASSERT_EQ(1, c.execute("insert into tx_t (id) values (1)").commandSucceeded());
    // Taken after the insert, so the search covers only what release() sends.
    const size_t mark = journalMark();
    ASSERT_EQ(0, c.release());
    const std::vector<std::string> sent = batchesSince(mark);
    // The rollback at release is the unnamed "rollback tran", not the "rollback A1" that
    // rollbackTransaction() would send at this depth.
    EXPECT_NE(std::find(sent.begin(), sent.end(), "rollback tran"), sent.end());
  }
  EXPECT_EQ(0, rowsOf("tx_t"));

  // The next borrower gets the same connection and its own work is durable.
  ServiceConnectionSyb next(db().serverName(), db().user(), db().password(), "NONE");
  ASSERT_EQ(0, next.acquire());
  ASSERT_EQ(0, next.beginTransaction());
  ASSERT_EQ(1, next.execute("insert into tx_t (id) values (2)").commandSucceeded());
  ASSERT_EQ(0, next.commitTransaction());
  ASSERT_EQ(0, next.release());
  // The count is 1, not 2: the row with id 1 went with the rollback and only id 2 was committed.
  EXPECT_EQ(1, rowsOf("tx_t"));
}

TEST_F(ServiceConnectionDbTest, TheDestructorGivesTheConnectionBackClean) {
  {
    // The inner scope ends with the transaction open and no call to release(), so the destructor
    // alone has to clean up.
    ServiceConnectionSyb c(db().serverName(), db().user(), db().password(), "NONE");
    ASSERT_EQ(0, c.acquire());
    ASSERT_EQ(0, c.beginTransaction());
    ASSERT_EQ(1, c.execute("insert into tx_t (id) values (1)").commandSucceeded());
  }
  EXPECT_EQ(0, rowsOf("tx_t"));
  expectNextBorrowerStartsClean();
}

TEST_F(ServiceConnectionDbTest, AFailedCommitLeavesNoTransactionForTheNextBorrower) {
  ServiceConnectionSyb& c = *connection();
  ASSERT_EQ(0, c.acquire());
  ASSERT_EQ(0, c.beginTransaction());
  ASSERT_EQ(1, c.execute("insert into tx_t (id) values (1)").commandSucceeded());
  // The text must match the commit of the outermost level, which is the one open here.
  db().failNext("commit A1", 3902, 16);
  EXPECT_EQ(-1, c.commitTransaction());
  // The release succeeds even after the failed commit, and the inserted row must be gone.
  EXPECT_EQ(0, c.release());
  EXPECT_EQ(0, rowsOf("tx_t"));
  expectNextBorrowerStartsClean();
}

// The stub refuses a transaction until it is acquired, and refuses a rollback once the commit has
// brought the depth back to 0. executeSelect() gives -1 even for a select, which it prints, while
// the update is not printed at all.
TEST(ServiceConnectionStubTest, CountsTransactionsAndPrintsInsteadOfRunning) {
  ServiceConnectionStub s("S", "U", "P");
  EXPECT_EQ(-1, s.beginTransaction());
  EXPECT_EQ(0, s.acquire());
  EXPECT_EQ(0, s.beginTransaction());
  EXPECT_EQ(0, s.commitTransaction());
  EXPECT_EQ(-1, s.rollbackTransaction());
  ::testing::internal::CaptureStdout();
  SybaseResultSet r = s.execute("delete from t");
  std::map<std::string, int> columns;
  SybaseResultSet none;
  EXPECT_EQ(-1, s.executeSelect("select a, b from t", none, columns));
  EXPECT_EQ(-1, s.executeSelect("update t set a = 1", none, columns));
  EXPECT_EQ("EXECUTE : delete from t\nEXECUTE : select a, b from t\n",
            ::testing::internal::GetCapturedStdout());
  EXPECT_EQ(0, r.commandSucceeded());
  EXPECT_TRUE(columns.empty());
}

}  // namespace
