// ostrel run as a child process against the stand-in server.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "DbServer.h"
#include "Files.h"
#include "TempDir.h"

namespace {

// Fixture with one server for the whole suite. Each test starts its own process, so the server's
// journal and armed failures are the only state the tests share.
class OstrelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = std::make_unique<testsupport::DbServer>(); }
  static void TearDownTestSuite() { server_.reset(); }

  struct Run {
    int exitStatus = -1;  // -1 when it ended on a signal
    std::string out;
    std::string err;
  };

  // env is set on top of the server's login; the names in unset are removed.
  Run ostrel(const std::vector<std::string>& args, std::map<std::string, std::string> env = {},
             std::vector<std::string> unset = {}) {
    // emplace leaves an existing key alone, so a value given by the test wins:
    // WrongPasswordFailsToConnect keeps its own OSTREL_PASSWORD here.
    env.emplace("OSTREL_SERVER", server_->serverName());
    env.emplace("OSTREL_USER", server_->user());
    env.emplace("OSTREL_PASSWORD", server_->password());
    // The debug switches add output lines and the tests compare whole outputs, so both are removed
    // unless the test sets them. An empty value counts as set, because count() looks at the key.
    for (const char* name : {"DEBUG_SQL", "SYBDEBUG"}) {
      if (!env.count(name)) unset.push_back(name);
    }
    testsupport::TempDir dir("ostrel");
    testsupport::ChildProcess::Options options;
    options.outputPath = dir.file("out");
    options.errorPath = dir.file("err");
    options.environment = env;
    options.unsetEnvironment = unset;
    std::vector<std::string> argv{OSTREL_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    testsupport::ChildProcess child(argv, options);
    Run r;
    // The files are read after wait() has returned, when the child can no longer be writing to
    // them.
    r.exitStatus = child.wait();
    r.out = testsupport::readFile(options.outputPath);
    r.err = testsupport::readFile(options.errorPath);
    return r;
  }

  static inline std::unique_ptr<testsupport::DbServer> server_;
};

TEST_F(OstrelTest, WithoutStatementPrintsUsageAndDoesNotLogIn) {
  // The server is shared by the suite, so the journal is compared with its earlier size and not
  // with zero.
  const size_t before = server_->journal().size();
  auto r = ostrel({});
  EXPECT_EQ(255, r.exitStatus);
  EXPECT_EQ("Starting test.\nMissing SQL statement.\nUsage: ostrel \"<sql statement>\"\n", r.out);
  EXPECT_EQ(before, server_->journal().size());
}

TEST_F(OstrelTest, PrintsOneResultSet) {
  auto r = ostrel({"select 1 as a, 'x' as b"});
  EXPECT_EQ(0, r.exitStatus) << r.err;
  EXPECT_EQ(
      "Starting test.\nConnected to Sybase Server.\n"
      "Result Set 1\n\nRow 1:\n\n\ta: (Long) 1\n\tb: (Text) x\nReturned 1 row(s).\n",
      r.out);
}

TEST_F(OstrelTest, PrintsTwoNumberedResultSetsAndEmptyOnes) {
  // The condition 1 = 0 gives the second set no rows, yet it must still be numbered and counted.
  // The second argument must leave no trace in the output.
  auto r = ostrel({"select 1 as a select 2 as a where 1 = 0", "ignored argument"});
  EXPECT_EQ(0, r.exitStatus) << r.err;
  EXPECT_EQ(
      "Starting test.\nConnected to Sybase Server.\n"
      "Result Set 1\n\nRow 1:\n\n\ta: (Long) 1\nReturned 1 row(s).\n"
      "Result Set 2\nReturned 0 row(s).\n",
      r.out);
}

TEST_F(OstrelTest, WrongPasswordFailsToConnect) {
  auto r = ostrel({"select 1"}, {{"OSTREL_PASSWORD", "not the password"}});
  EXPECT_EQ(1, r.exitStatus);
  EXPECT_NE(std::string::npos, r.out.find("ERROR : ")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("\nFailed to connect\n")) << r.out;
  EXPECT_EQ(std::string::npos, r.out.find("Connected to Sybase Server.")) << r.out;
}

TEST_F(OstrelTest, MissingLoginFailsToConnect) {
  // The helper still puts OSTREL_USER into env, so this case relies on the unset list winning over
  // the environment map.
  auto r = ostrel({"select 1"}, {}, {"OSTREL_USER"});
  EXPECT_EQ(1, r.exitStatus);
  EXPECT_EQ("Starting test.\nFailed to connect\n", r.out);
}

TEST_F(OstrelTest, FailingStatementShowsTheServerMessageAndExitsZero) {
  // The failure has to be armed before the child starts. The marker is part of the statement's
  // text, which is how the server picks the statement to fail.
  server_->failNext("ostrel_marker", 50004, 16);
  auto r = ostrel({"select 'ostrel_marker'"});
  EXPECT_EQ(0, r.exitStatus) << r.err;
  EXPECT_NE(std::string::npos, r.out.find("INFO : ")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("\nCommand failed.\n")) << r.out;
  EXPECT_EQ("", r.err);
}

TEST_F(OstrelTest, DebugSqlEchoesTheStatement) {
  // An empty value is enough to switch the echo on.
  auto r = ostrel({"select 5 as v"}, {{"DEBUG_SQL", ""}});
  EXPECT_EQ(0, r.exitStatus) << r.err;
  EXPECT_EQ(
      "Starting test.\nConnected to Sybase Server.\nDEBUG_SQL: select 5 as v\n"
      "Result Set 1\n\nRow 1:\n\n\tv: (Long) 5\nReturned 1 row(s).\n",
      r.out);
}

}  // namespace
