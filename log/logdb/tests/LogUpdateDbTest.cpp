// The message table writer against the stand-in database: the table check, the
// insert as sent, and what the error handler does with lost connections.
#include <gtest/gtest.h>

#include <memory>

#include "LogDbSuite.h"
#include "LogUpdate.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Gives each test a newly connected writer on an emptied table.
class LogUpdateDbTest : public LogDbSuite {
 protected:
  void SetUp() override {
    LogDbSuite::SetUp();
    // This global outlives the writer of the test before, so without the reset a table opened
    // there would still count as open here.
    table_connected = 0;
    ASSERT_EQ(1, writer_.connect(db_->serverName().c_str(), db_->user().c_str(),
                                 db_->password().c_str(), "logdb"));
  }
  // The handler is set for the whole process, not per writer. It is taken out here while writer_
  // still exists, as the fixture's members are destroyed after TearDown.
  void TearDown() override { SybaseConnection::setErrorHandler(nullptr); }

  // The journal grows with what the server is sent, so an unchanged size shows that a call did not
  // ask it.
  size_t batches() { return db_->journal().size(); }

  LogUpdate writer_;
};

TEST_F(LogUpdateDbTest, TheTableMustBeFoundUnderItsExactName) {
  // The table exists in lower case, so a match that ignored case would wrongly answer 1.
  EXPECT_EQ(0, writer_.openTable("RECENT_MESSAGE"));
  EXPECT_EQ(0, writer_.tableConnected(false));
  EXPECT_EQ(0, writer_.openTable("no_such_table"));
  ASSERT_EQ(1, writer_.openTable("recent_message"));
  // Counted after openTable, whose own lookup would otherwise be included.
  const size_t before = batches();
  EXPECT_EQ(1, writer_.tableConnected(false));
  EXPECT_EQ(before, batches()) << "answered without asking the server";
  EXPECT_EQ(1, writer_.tableConnected(true));
}

TEST_F(LogUpdateDbTest, InsertsStoreTextsWithQuotesUnchanged) {
  ASSERT_EQ(1, writer_.openTable("recent_message"));
  TimeStamp when("2026-12-19T08:15:30");
  ASSERT_EQ(1, writer_.execSqlInsert(&when, "ws'1", "comp", "it's", 3, "Error", "a 'quoted' text"));
  // Each quote within a text is doubled: ws'1 is sent as 'ws''1'. The time goes out month first
  // with a two-digit year.
  EXPECT_STREQ(
      "insert into logdb..recent_message (logdt, wsid, compid, labelid, priorid, priorstr, "
      "logmsg) values ('12/19/26 08:15:30', 'ws''1', 'comp', 'it''s', 3, 'Error', 'a ''quoted'' "
      "text')",
      writer_.lastInsert().data());
  // Selecting by the four-digit year finds the row only if the server read the two-digit one as
  // the same moment.
  const auto rows = db_->query(
      "select wsid, labelid, priorid, priorstr, logmsg from logdb..recent_message where logdt = "
      "'2026-12-19T08:15:30'");
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ("ws'1\tit's\t3\tError\ta 'quoted' text", rows[0]);
}

TEST_F(LogUpdateDbTest, AFailedInsertSaysSo) {
  ASSERT_EQ(1, writer_.openTable("recent_message"));
  // Makes the next statement containing this text fail with error 208 at severity 16, a code that
  // does not mean a lost link.
  db_->failNext("insert into", 208, 16);
  TimeStamp when;
  CaptureStdout();
  EXPECT_EQ(0, writer_.execSqlInsert(&when, "h", "c", "l", 3, "Error", "x"));
  const std::string out = GetCapturedStdout();
  EXPECT_NE(std::string::npos, out.find("ERROR with last insert. \n")) << out;
  EXPECT_NE(std::string::npos, out.find("Error number: 208")) << out;
  EXPECT_EQ(1, writer_.databaseConnected()) << "an insert failure changes no state";
}

TEST_F(LogUpdateDbTest, LostConnectionCodesMarkTheConnectionLost) {
  // The 921 case has severity 0: nothing is printed, yet the connection is marked lost. The 208
  // case is the reverse, printed but harmless to the connection.
  const struct {
    int code;
    int severity;
    bool lost;
  } cases[] = {{921, 0, true},   {20009, 9, true}, {20017, 9, true}, {20004, 9, true},
               {20006, 9, true}, {20047, 1, true}, {208, 16, false}};
  for (const auto& c : cases) {
    // Both flags are set afresh for each case, since the lost mark of one would otherwise decide
    // the next.
    glob_lost_connection_error = 0;
    table_connected = 1;
    // Codes from 20000 up are built as library errors and lower ones as server messages, so both
    // sides of the handler's choice are run.
    SybaseStatus status = c.code >= 20000 ? SybaseStatus(c.severity, c.code, 0, nullptr, nullptr)
                                          : SybaseStatus(static_cast<long>(c.code), 1, c.severity,
                                                         nullptr, nullptr, nullptr, 0);
    CaptureStdout();
    LogUpdateErrorHandler(status);
    const std::string out = GetCapturedStdout();
    if (c.severity == 0) {
      EXPECT_EQ("", out) << c.code;
    } else {
      // No line end: the next output continues the line; null texts print empty.
      EXPECT_EQ(
          " Error number: " + std::to_string(c.code) + "  Severity: " + std::to_string(c.severity),
          out);
    }
    EXPECT_EQ(c.lost ? 0 : 1, writer_.databaseConnected()) << c.code;
    // The handler changes only the connection flag, yet a table marked usable above must answer 0
    // as well.
    EXPECT_EQ(c.lost ? 0 : 1, writer_.tableConnected(false)) << c.code;
  }
}

TEST_F(LogUpdateDbTest, ADroppedSessionIsNoticedAndAReconnectClearsIt) {
  ASSERT_EQ(1, writer_.openTable("recent_message"));
  const auto spids =
      db_->query("select spid from master..sysprocesses where program_name = 'SybaseConnection'");
  // Without a session to drop, the rest would prove nothing.
  ASSERT_FALSE(spids.empty());
  for (const std::string& spid : spids) db_->dropSession(std::stoi(spid));
  TimeStamp when;
  CaptureStdout();
  // The result is ignored: this statement is what makes the client meet the closed link.
  writer_.execSqlInsert(&when, "h", "c", "l", 3, "Error", "x");
  GetCapturedStdout();
  EXPECT_EQ(0, writer_.databaseConnected());
  EXPECT_EQ(0, writer_.tableConnected(false));
  // The same writer connects again, so the lost mark has to be cleared by connect itself.
  ASSERT_EQ(1, writer_.connect(db_->serverName().c_str(), db_->user().c_str(),
                               db_->password().c_str(), "logdb"));
  EXPECT_EQ(1, writer_.databaseConnected());
  EXPECT_EQ(1, writer_.openTable("recent_message"));
}

}  // namespace
