// One stand-in database per test suite with the log database, whose login has it as
// default (the table check runs in the login's own database); emptied before each test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DbServer.h"

class LogDbSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testsupport::DbServer::Options options;
    options.schemaFiles = {std::string(LOGDB_SCHEMA_DIR) + "/logdb.sql"};
    options.database = "logdb";
    db_ = std::make_unique<testsupport::DbServer>(options);
  }
  static void TearDownTestSuite() { db_.reset(); }
  void SetUp() override { db_->query("delete from logdb..recent_message"); }

  static inline std::unique_ptr<testsupport::DbServer> db_;
};
