// Which receiver gets DB-Library's errors and the server's messages.
#include <gtest/gtest.h>

#include <vector>

#include "DbTest.h"
#include "RecordingListener.h"

namespace {

using testsupport::DbTest;

const int FAILURE_MSGNO = 50001;
// Client-library error that accompanies a failing server message; the listener receives it and the
// handler does not.
const int SERVER_MESSAGES_SENT = 20018;

// The error handler is a plain function without a context argument, so what it records has to live
// in static storage.
std::vector<SybaseStatus>& handled() {
  static std::vector<SybaseStatus> statuses;
  return statuses;
}
void recordStatus(const SybaseStatus& s) { handled().push_back(s); }

class MessageRoutingTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // The static list survives from one test to the next. It is emptied while no handler is
    // installed, so messages from the login below stay out of it too.
    handled().clear();
    connect(c_);
  }
  // One statement failing with severity 16, so both callbacks fire.
  void runFailingStatement() {
    // The marker appears in the statement below, which is how the server picks the command to
    // fail.
    failNext("routing_marker", FAILURE_MSGNO, 16);
    SybaseResultSet r = c_.execute("select 'routing_marker'");
    EXPECT_EQ(0, r.commandSucceeded());
    r.releaseResults();
  }
};

// With both receivers installed, the listener gets server messages and client errors alike, and
// the handler is never called.
TEST_F(MessageRoutingTest, ListenerWinsOverTheHandlerForEveryError) {
  testsupport::RecordingListener listener;
  SybaseConnection::setErrorHandler(&recordStatus);
  SybaseConnection::setMessageListener(&listener);
  EXPECT_EQ(&listener, SybaseConnection::getMessageListener());
  runFailingStatement();
  // This object never had receivers set on it: they are shared by all connections, so its failed
  // login reports to the same listener.
  SybaseConnection other;
  EXPECT_EQ(0, other.connect("NO_SUCH_SERVER", "u", "p"));
  EXPECT_TRUE(listener.hasInfo(FAILURE_MSGNO));
  EXPECT_TRUE(listener.hasError(SERVER_MESSAGES_SENT));
  EXPECT_GT(listener.errors.size(), 1u);
  EXPECT_TRUE(handled().empty());
}

TEST_F(MessageRoutingTest, HandlerGetsServerMessagesButNotError20018) {
  SybaseConnection::setErrorHandler(&recordStatus);
  runFailingStatement();
  SybaseConnection other;
  EXPECT_EQ(0, other.connect("NO_SUCH_SERVER", "u", "p"));
  bool sawFailure = false;
  bool sawOtherClientError = false;
  for (const SybaseStatus& s : handled()) {
    // Error 20018 is held back from the handler, which already gets the server message itself.
    EXPECT_NE(SERVER_MESSAGES_SENT, s.dberr);
    // Seeing some other client error proves that only 20018 is held back, not client errors as a
    // whole.
    if (!s.isServerError() && s.dberr > 20000) sawOtherClientError = true;
    if (s.isServerError() && s.errorCode() == FAILURE_MSGNO) {
      sawFailure = true;
      EXPECT_EQ(16, s.severity());
      // A status built from a server message leaves the client-library fields at 0, so severity()
      // returns the server's 16.
      EXPECT_EQ(0, s.dberr);
      EXPECT_EQ(0, s.dbLibSeverity);
      EXPECT_FALSE(s.msgtext.empty());
    }
  }
  EXPECT_TRUE(sawFailure);
  EXPECT_TRUE(sawOtherClientError);
}

TEST_F(MessageRoutingTest, HandlerGetsInformationalMessagesToo) {
  SybaseConnection::setErrorHandler(&recordStatus);
  SybaseResultSet r = c_.execute("print 'routing note'");
  r.releaseResults();
  // Exactly one status is expected, which holds because the login happened before the handler was
  // installed.
  ASSERT_EQ(1u, handled().size());
  EXPECT_EQ(0, handled()[0].severity());
  EXPECT_EQ("routing note", handled()[0].msgtext);
}

TEST_F(MessageRoutingTest, HandlerGetsClientErrorsAsStatuses) {
  SybaseConnection::setErrorHandler(&recordStatus);
  SybaseConnection other;
  // The server name cannot be resolved, so no server message can arrive and each status must be a
  // client error.
  EXPECT_EQ(0, other.connect("NO_SUCH_SERVER", "u", "p"));
  ASSERT_FALSE(handled().empty());
  for (const SybaseStatus& s : handled()) {
    EXPECT_FALSE(s.isServerError());
    EXPECT_GT(s.errorCode(), 20000);
    EXPECT_STRNE("", s.errorMessage());
  }
}

TEST_F(MessageRoutingTest, UninstallingFallsBackToTheDefaultListener) {
  testsupport::RecordingListener listener;
  SybaseConnection::setMessageListener(&listener);
  // Null removes the listener. Both receivers are installed and then removed, so a leftover one
  // would show up in its own record below.
  SybaseConnection::setMessageListener(nullptr);
  SybaseConnection::setErrorHandler(&recordStatus);
  SybaseConnection::setErrorHandler(nullptr);
  ::testing::internal::CaptureStderr();
  // Run twice, quiet here and verbose later, so the same failure shows which part of the default
  // output depends on the flag.
  runFailingStatement();
  SybaseConnection other;
  EXPECT_EQ(0, other.connect("NO_SUCH_SERVER", "u", "p"));
  const std::string quiet = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(listener.infos.empty());
  EXPECT_TRUE(handled().empty());
  // The default listener prints client errors always, server messages only when verbose.
  EXPECT_NE(std::string::npos, quiet.find("DB-Library error:\n\t"));
  EXPECT_EQ(std::string::npos, quiet.find("Msg 50001"));

  SybUtils::setVerbose(true);
  ::testing::internal::CaptureStdout();  // the verbose statement echo
  ::testing::internal::CaptureStderr();
  runFailingStatement();
  const std::string verbose = ::testing::internal::GetCapturedStderr();
  ::testing::internal::GetCapturedStdout();
  // Switched off before the last check, after both captures have ended.
  SybUtils::setVerbose(false);
  EXPECT_NE(std::string::npos, verbose.find("Msg 50001, Level 16, State "));
}

}  // namespace
