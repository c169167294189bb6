// A private database server with the media tables, the library configured for it,
// and one connection as a tool holds it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <sybdb.h>

#include "DbServer.h"
#include "TempDir.h"

class WembleDb : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // One row as text (tab-separated), or "" when the query returns none.
  std::string row(const std::string& sql);
  int count(const std::string& sql);
  void run(const std::string& sql) { server_->query(sql); }

  testsupport::TempDir dir_;
  std::unique_ptr<testsupport::DbServer> server_;
  DBPROCESS* db_ = nullptr;
};
