// Base fixture of the tests that need a server: one stand-in server per suite, and the
// process-wide receivers and verbose flag reset around every test.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "DbServer.h"
#include "SybUtils.h"
#include "SybaseConnection.h"

namespace testsupport {

class DbTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = std::make_unique<testsupport::DbServer>(); }
  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override { resetReceivers(); }
  void TearDown() override {
    resetReceivers();  // a test's listener may already be gone
    c_.disconnect();
  }

  static testsupport::DbServer& db() { return *server_; }

  // Connects `c` to the suite's server.
  static void connect(SybaseConnection& c) {
    ASSERT_EQ(1, c.connect(db().serverName(), db().user(), db().password()));
  }

  // Runs `sql` and reads every row of every result set, failing on a failed command.
  static void run(SybaseConnection& c, const std::string& sql) {
    SybaseResultSet r = c.execute(sql);
    ASSERT_EQ(1, r.commandSucceeded()) << sql;
    r.releaseResults();
  }

  // Runs `sql` and moves `r` onto its first row; call under ASSERT_NO_FATAL_FAILURE.
  static void firstRow(SybaseConnection& c, const std::string& sql, SybaseResultSet& r) {
    r = c.execute(sql);
    ASSERT_EQ(1, r.commandSucceeded());
    ASSERT_EQ(1, r.hasResultSet());
    ASSERT_EQ(1, r.next());
  }

  // The fixture's own DB-Library client calls dbinit, which puts DB-Library's default
  // callbacks back in place of the library's; keep ours across its calls.
  static void failNext(const std::string& pattern, int msgno, int severity) {
    KeepCallbacks keep;
    db().failNext(pattern, msgno, severity);
  }
  static void dropSession(int spid) {
    KeepCallbacks keep;
    db().dropSession(spid);
  }

  // Runs a reading loop that must end. A spinning loop cannot be stopped from outside,
  // so on timeout the test process ends at once with a message instead of hanging.
  static void mustEnd(const char* what, const std::function<void()>& loop) {
    auto done = std::async(std::launch::async, loop);
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return done.get();
    std::fprintf(stderr, "FAILED: %s did not end within 10 s (the loop spins)\n", what);
    std::fflush(stderr);
    std::_Exit(1);
  }

  static int spidOf(SybaseConnection& c) {
    SybaseResultSet r = c.execute("select @@spid");
    int spid = 0;
    if (r.commandSucceeded() && r.hasResultSet() && r.next()) spid = r.getLongValue(1);
    r.releaseResults();
    return spid;
  }

 private:
  struct KeepCallbacks {
    KeepCallbacks() {
      err = dberrhandle(nullptr);
      dberrhandle(err);
      msg = dbmsghandle(nullptr);
      dbmsghandle(msg);
    }
    ~KeepCallbacks() {
      dberrhandle(err);
      dbmsghandle(msg);
    }
    EHANDLEFUNC err;
    MHANDLEFUNC msg;
  };

  static void resetReceivers() {
    SybaseConnection::setMessageListener(nullptr);
    SybaseConnection::setErrorHandler(nullptr);
    SybUtils::setVerbose(false);
  }

  static inline std::unique_ptr<testsupport::DbServer> server_;

 protected:
  SybaseConnection c_;  // disconnected after each test
};

}  // namespace testsupport
