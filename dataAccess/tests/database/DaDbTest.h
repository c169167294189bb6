// Shared pieces of the database-half tests: one stand-in server per suite, the statements the
// server received, and a private $HOME with a credentials file.
#pragma once

#include <ace/Log_Msg.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DbServer.h"
#include "DbrcHome.h"
#include "LogCapture.h"
#include "ServiceConnectionSyb.h"
#include "SybaseConnection.h"
#include "TempDir.h"
#include "WaitFor.h"

namespace testsupport {

class DbSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { startServer(DbServer::Options()); }
  static void TearDownTestSuite() { server_.reset(); }
  static void startServer(const DbServer::Options& options) {
    server_ = std::make_unique<DbServer>(options);
  }
  void TearDown() override {
    SybaseConnection::setMessageListener(nullptr);
    SybaseConnection::setErrorHandler(nullptr);
  }

  static DbServer& db() { return *server_; }

  // Batches received so far, as a mark for batchesSince.
  static size_t journalMark() { return db().journal().size(); }
  // The batches the server received after `mark` from the system's logins (the
  // fixture's own queries left out).
  static std::vector<std::string> batchesSince(size_t mark);
  // The connections the server sees from the system's connection library.
  static int serverSessions();
  static std::string scalar(const std::string& sql);

 private:
  static inline std::unique_ptr<DbServer> server_;
};

// A suite over one table: emptied before each test, which gets an acquired connection
// of the system's own (no credentials file).
class TableSuite : public DbSuite {
 protected:
  explicit TableSuite(std::string table) : table_(std::move(table)) {}
  void SetUp() override {
    db().query("delete from " + table_);
    conn_ = std::make_unique<ServiceConnectionSyb>(db().serverName(), db().user(), db().password(),
                                                   "NONE");
    ASSERT_EQ(0, conn_->acquire());
  }
  void TearDown() override {
    conn_.reset();
    DbSuite::TearDown();
  }

  std::unique_ptr<ServiceConnectionSyb> conn_;

 private:
  std::string table_;
};

}  // namespace testsupport
