// Database errors and server messages as data-client log records, called directly and
// through the connection library talking to the stand-in server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CDCMessageListener.h"
#include "DbServer.h"
#include "DravelLogFile.h"
#include "SybaseConnection.h"

namespace {

// A record is the level, a fixed prefix for errors or messages, and the message text. Numbers,
// severities, the system's text, server and procedure do not appear in it. A null text leaves the
// prefix with its trailing blank.
TEST(CDCMessageListenerTest, PrefixesAndNullTexts) {
  DravelLogFile log(ZEL_INFO_LOG_LEVEL);
  CDCMessageListener listener;
  char dbText[] = "Unexpected EOF from the server";
  char osText[] = "Connection reset";
  char msgText[] = "Changed database context to 'master'.";
  char server[] = "ZEBSRV";
  char proc[] = "sp_x";
  listener.errorMessage(9, 20017, 104, dbText, osText);
  listener.errorMessage(9, 20017, 0, nullptr, nullptr);
  listener.infoMessage(5701, 1, 0, msgText, server, proc, 1);
  listener.infoMessage(208, 1, 16, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ((std::vector<std::string>{
                "INFO ERROR : Unexpected EOF from the server", "INFO ERROR : ",
                "INFO INFO : Changed database context to 'master'.", "INFO INFO : "}),
            log.take());
}

TEST(CDCMessageListenerTest, NothingAboveInfo) {
  DravelLogFile log(ZEL_INFO_LOG_LEVEL);
  CDCMessageListener listener;
  char text[] = "text";
  // The severity the database reports does not raise the log level: even 16 is written as INFO, so
  // a threshold above that drops it.
  for (t_zel_log_level level : {ZEL_WARN_LOG_LEVEL, ZEL_ERROR_LOG_LEVEL, ZEL_FATAL_LOG_LEVEL}) {
    CZelUtilsLogs::zel_log4cp_set_log_level(level);
    listener.errorMessage(16, 20018, 0, text, nullptr);
    listener.infoMessage(50001, 1, 16, text, nullptr, nullptr, 1);
  }
  EXPECT_TRUE(log.take().empty());
}

TEST(CDCMessageListenerTest, ServerMessagesAndClientErrorsReachTheLog) {
  testsupport::DbServer db;
  DravelLogFile log(ZEL_INFO_LOG_LEVEL);
  CDCMessageListener listener;
  // Set on the class and not on one connection, so both connections below report to this listener.
  SybaseConnection::setMessageListener(&listener);
  {
    SybaseConnection c;
    ASSERT_EQ(1, c.connect(db.serverName(), db.user(), db.password()));
    SybaseResultSet r = c.execute("print 'night of 2008-01-01 done'");
    r.releaseResults();
    c.disconnect();
  }
  SybaseConnection other;
  // An unknown server name fails in the client library itself, which exercises the error callback;
  // the print statement above exercised the other.
  EXPECT_EQ(0, other.connect("NO_SUCH_SERVER", "u", "p"));
  // The listener is a local object, so the class must let go of its address before the test
  // returns.
  SybaseConnection::setMessageListener(nullptr);

  bool printed = false;
  bool clientError = false;
  // Connecting may produce further messages, so the expected records are looked for among all of
  // them instead of comparing the whole list.
  for (const std::string& record : log.take()) {
    EXPECT_EQ(0u, record.find("INFO ")) << record;
    if (record == "INFO INFO : night of 2008-01-01 done") printed = true;
    // The prefix is 13 characters long, so a longer record carries an actual text.
    if (record.rfind("INFO ERROR : ", 0) == 0 && record.size() > 13) clientError = true;
  }
  EXPECT_TRUE(printed);
  EXPECT_TRUE(clientError);
}

}  // namespace
