#pragma once

#include <memory>
#include <string>
#include <vector>

#include "DbServer.h"
#include "TaskFixture.h"

namespace testsupport {

// One stand-in database server per suite (the process-wide connection pool keeps
// connections by server name), the queue emptied before each test, and a scheduler
// configuration that points at it.
class TarvexDbFixture : public TaskFixture {
 protected:
  static constexpr const char* QUEUE = "replication..replication_requests";

  static void SetUpTestSuite() { server_.reset(new testsupport::DbServer()); }
  static void TearDownTestSuite() { server_.reset(); }
  static testsupport::DbServer& db() { return *server_; }

  void SetUp() override {
    db().query(std::string("delete from ") + QUEUE);
    configureDb();
  }

  void configureDb(std::map<std::string, std::string> overrides = {}) {
    overrides.emplace("DBServer", db().serverName());
    overrides.emplace("DBUser", db().user());
    overrides.emplace("DBPassword", db().password());
    overrides.emplace("DBTableName", QUEUE);
    configure(overrides);
  }

  // "file_id submitter status" of every queue row, by file id.
  static std::vector<std::string> queueRows() {
    return db().query(std::string("select file_id, submitter_id, status_id from ") + QUEUE +
                      " order by file_id");
  }
  // The statements the scheduler's logins sent that hold part.
  static int batchesWith(const std::string& part) {
    int n = 0;
    for (const testsupport::JournalEntry& entry : db().journal()) {
      if (entry.kind == "batch" && entry.text.find(part) != std::string::npos &&
          entry.text.find("delete from") == std::string::npos) {
        ++n;
      }
    }
    return n;
  }

 private:
  static inline std::unique_ptr<testsupport::DbServer> server_;
};

}  // namespace testsupport
