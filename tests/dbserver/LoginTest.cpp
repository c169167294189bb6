// Logins through DB-Library and through FreeTDS's own tools.
#include <fstream>

#include "ChildProcess.h"
#include "ServerTestBase.h"
#include "TempDir.h"

using testsupport::TdsClient;

namespace {

using LoginTest = ServerTest;

TEST_F(LoginTest, AcceptedLoginGetsASpidAndItsDatabase) {
  auto c = connect();
  EXPECT_STREQ(dbname(c->handle()), "master");
  // std::stoi throws on text that is not a number, so this also checks the form of the reply.
  EXPECT_GT(std::stoi(c->scalar("select @@spid")), 0);
}

TEST_F(LoginTest, RefusedLoginReachesTheMessageHandlerAs4002) {
  // A wrong password, an unknown user and an empty password must all give the same number and
  // severity, so the reply does not tell which part was wrong.
  struct Case {
    std::string user, password;
  } cases[] = {{server_.user(), server_.password() + "x"},
               {"nosuchuser", server_.password()},
               {server_.user(), ""}};
  for (const auto& c : cases) {
    // Starts from a login that works, so the two fields replaced below are the only reason for a
    // refusal.
    auto l = login();
    l.user = c.user;
    l.password = c.password;
    std::vector<testsupport::ServerMessage> messages;
    std::vector<testsupport::ClientError> errors;
    // A refused login gives a null client. The server's message and the library's own error arrive
    // through different handlers, and both are checked.
    EXPECT_EQ(TdsClient::tryConnect(l, &messages, &errors), nullptr) << c.user;
    ASSERT_FALSE(messages.empty()) << c.user;
    EXPECT_EQ(messages[0].number, 4002);
    EXPECT_EQ(messages[0].severity, 14);
    EXPECT_FALSE(errors.empty());
  }
}

TEST_F(LoginTest, BsqldbRunsAScriptAndRefusesAWrongPassword) {
  std::string out;
  // The script goes in through standard input. Each go line ends a batch, so the table is filled
  // in one batch and read in the next.
  int code = testsupport::runProgram(
      {"/usr/bin/bsqldb", "-S", server_.serverName(), "-U", server_.user(), "-P",
       server_.password()},
      "create table bsq (k int, v varchar(10) null)\ninsert bsq values (1, 'one')\n"
      "insert bsq values (2, 'two')\ngo\nselect k, v from bsq order by k\ngo\n",
      &out);
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("one"), std::string::npos) << out;
  EXPECT_NE(out.find("two"), std::string::npos) << out;

  code = testsupport::runProgram(
      {"/usr/bin/bsqldb", "-S", server_.serverName(), "-U", server_.user(), "-P", "wrong"},
      "select 1\ngo\n", &out);
  EXPECT_NE(code, 0);
  // The number shows that the server refused the login; a failed connection would also give a
  // nonzero status.
  EXPECT_NE(out.find("4002"), std::string::npos) << out;
}

TEST_F(LoginTest, TsqlRunsAQuery) {
  std::string out;
  int code = testsupport::runProgram(
      {"/usr/bin/tsql", "-S", server_.serverName(), "-U", server_.user(), "-P", server_.password()},
      "select 6 * 7\ngo\nquit\n", &out);
  EXPECT_EQ(code, 0) << out;
  // The input does not contain 42, so an echo of the query cannot satisfy this check.
  EXPECT_NE(out.find("42"), std::string::npos) << out;
}

}  // namespace
