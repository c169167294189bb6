// The Client-Library test connection against the stand-in server, as a child process.
#include <gtest/gtest.h>
#include <signal.h>

#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "DbServer.h"
#include "DbrcHome.h"
#include "Files.h"
#include "TempDir.h"

namespace {

struct Result {
  std::string out;
  std::string err;
  int status;
};

// Every test gets its own server, login file directory and temporary directory, so one test's rows
// or a stopped server cannot reach the next. The usual order is to seed rows with db_.query, call
// login, then run.
class CtConnection : public ::testing::Test {
 protected:
  // Static because db_ is initialised from it while the fixture is still being built.
  static testsupport::DbServer::Options options() {
    testsupport::DbServer::Options o;
    o.schemaFiles = {ZEL_SOURCE_DIR "/db/observations.sql"};
    o.serverNames = {"ZEBSRV"};
    return o;
  }

  // Writes a single login line of server, database, user and enciphered password. The default mode
  // 0600 lets only the owner read it. It must come before run(), since the driver gets no login by
  // argument.
  void login(const std::string& database, unsigned mode = 0600) {
    home_.writeDbrc("ZEBSRV " + database + " " + db_.user() + " " +
                        testsupport::DbrcHome::encipher(db_.password()) + "\n",
                    mode);
  }

  // The driver needs a process of its own because the connection code ends the process it runs in.
  // The counter gives out0 and err0, then out1 and err1, so a second run in one test does not mix
  // with the first. The files are read only after wait() has returned.
  Result run(const char* driver = DRAVEL_CT_CONNECT) {
    testsupport::ChildProcess::Options o;
    const std::string n = std::to_string(runs_++);
    o.outputPath = dir_.file("out" + n);
    o.errorPath = dir_.file("err" + n);
    // A value inherited from the shell that started the tests must not reach the driver.
    o.unsetEnvironment = {"ZEL_DRAVEL_DB_SERVER"};
    testsupport::ChildProcess child({driver}, o);
    Result r;
    r.status = child.wait();
    r.out = testsupport::readFile(o.outputPath);
    r.err = testsupport::readFile(o.errorPath);
    return r;
  }

  testsupport::DbServer db_{options()};
  testsupport::DbrcHome home_;
  testsupport::TempDir dir_{"ctconnect"};
  int runs_ = 0;
};

TEST_F(CtConnection, PrintsEveryDpIdWithEitherLogin) {
  db_.query(
      "insert observations..dp_headers values ('INSTR.2001-01-01T00:00:01.000', 0, null) "
      "insert observations..dp_headers values ('INSTR.2001-01-01T00:00:02.000', 0, null)");
  for (const char* database : {"observations", "anyOther"}) {
    SCOPED_TRACE(database);
    login(database);
    const Result r = run();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "INSTR.2001-01-01T00:00:01.000\nINSTR.2001-01-01T00:00:02.000\n"
              "\nAll done processing rows.\n");
    // The password must not leak into the error text, whichever login was used.
    EXPECT_EQ(r.err.find(db_.password()), std::string::npos);
  }
}

// The column holds 45 characters, the bound buffer 40: a full buffer is never read
// past (the sanitized driver fails on such a read), and each failed row has its number.
TEST_F(CtConnection, LongDpIdsArePrintedWithinTheBuffer) {
  const std::string fortyFive = "INSTR.2001-01-01T00:00:01.000.LONGER.ID.23456";
  // The second row is exactly as long as the buffer, which leaves no room for a terminating zero.
  // It covers the boundary, the first row the overflow and SHORT the normal case.
  const std::string forty = fortyFive.substr(0, 40);
  ASSERT_EQ(45u, fortyFive.size());
  db_.query("insert observations..dp_headers values ('" + fortyFive +
            "', 0, null) "
            "insert observations..dp_headers values ('" +
            forty +
            "', 0, null) "
            "insert observations..dp_headers values ('SHORT', 0, null)");
  login("observations");
  for (const char* driver : {DRAVEL_CT_CONNECT, DRAVEL_CT_CONNECT_ASAN}) {
    SCOPED_TRACE(driver);
    const Result r = run(driver);
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::vector<std::string> printed;
    for (std::string line; std::getline(lines, line);) printed.push_back(line);
    // Three ids, the blank line and the closing line make five. The ASSERT stops the test here,
    // before the fixed indexes below could run past the vector.
    ASSERT_EQ(5u, printed.size()) << r.out;
    for (int row : {0, 1}) {
      EXPECT_LE(printed[row].size(), 40u) << printed[row];
      // Position 0 means the printed text is a prefix of the 40 characters, so no stray bytes
      // follow it. How much of the id is printed is left open.
      EXPECT_EQ(0u, forty.find(printed[row])) << printed[row];
    }
    EXPECT_EQ("SHORT", printed[2]);
    EXPECT_EQ("All done processing rows.", printed[4]);
    // Rows count from 1, and the id of exactly 40 characters is reported like the one of 45.
    // SHORT, row 3, is not.
    EXPECT_EQ("Error on row 1.\nError on row 2.\n", r.err);
  }
}

TEST_F(CtConnection, FailingStatementShowsTheServerMessage) {
  login("observations");
  // The 208 and 16 given here must come back as number and severity in the driver's text. The
  // state is not compared.
  db_.failNext("dp_headers", 208, 16);
  const Result r = run();
  EXPECT_NE(r.err.find("Server message:\n\tnumber(208) severity(16) state("), std::string::npos)
      << r.err;
  EXPECT_EQ(r.out.find("All done processing rows."), std::string::npos);
}

TEST_F(CtConnection, StoppedServerIsFatal) {
  login("observations");
  kill(db_.pid(), SIGTERM);
  // Without this wait the driver could still reach the server while it shuts down.
  db_.waitForExit(10000);
  const Result r = run();
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "");
  const std::string fatal = "Fatal error: Could not connect!\n";
  // Guards the subtraction below: with a shorter text it would wrap round and substr would throw.
  ASSERT_GE(r.err.size(), fatal.size()) << r.err;
  EXPECT_EQ(r.err.substr(r.err.size() - fatal.size()), fatal) << r.err;
  EXPECT_NE(r.err.find("Client Library error:\n\t"), std::string::npos) << r.err;
}

}  // namespace
