// A private dbserver per test, and DB-Library connections to it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DbServer.h"
#include "TdsClient.h"

// Each test gets its own server, because gtest builds a new fixture object per test. Connections
// held in a test's local variables close before server_ is destroyed.
class ServerTest : public ::testing::Test {
 protected:
  testsupport::TdsClient::Login login() const {
    testsupport::TdsClient::Login l;
    l.server = server_.serverName();
    l.user = server_.user();
    l.password = server_.password();
    return l;
  }
  std::unique_ptr<testsupport::TdsClient> connect() const {
    return testsupport::TdsClient::connect(login());
  }

  // Runs a batch that must succeed throughout.
  static testsupport::BatchOutcome ok(testsupport::TdsClient& c, const std::string& sql) {
    testsupport::BatchOutcome o = c.run(sql);
    std::string why;
    for (const auto& m : o.messages)
      if (m.severity > 10) why += " " + std::to_string(m.number) + ": " + m.text;
    // Messages up to severity 10 are informational and do not fail the batch. The check is an
    // EXPECT, so a failed outcome still comes back and callers should check sizes before indexing.
    bool good = o.execOk;
    for (const auto& rs : o.results) good = good && rs.ok;
    EXPECT_TRUE(good && why.empty()) << sql << why;
    return o;
  }

  testsupport::DbServer server_;
};
