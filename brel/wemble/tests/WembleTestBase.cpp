/*
 * Gives each test its own database server and a client connection. SetUp starts the server, writes
 * a configuration naming it, then opens the connection. The query helpers go through the server
 * object, not through db_.
 */
#include "WembleTestBase.h"

#include <cstdlib>

#include "Files.h"
#include "am.h"
#include "dbMessage.h"
#include "dbWrapper.h"

void WembleDb::SetUp() {
  testsupport::DbServer::Options options;
  options.schemaFiles = {BREL_SCHEMA};
  server_ = std::make_unique<testsupport::DbServer>(options);
  testsupport::writeFile(dir_.file("libWemble"),
                         "# the tests' media archive\nserver " + server_->serverName() +
                             "\ndatabase brel\nstage arch /stage/arch\nstage user "
                             "/stage/user\nstage media /stage/media\n"
                             "ingest /bin/uncompsize\nscript DVD /bin/prep dvdConf\n");
  setenv("GC_CONFIG_PATH", dir_.path().c_str(), 1);
  ASSERT_EQ(db_init("wembleTest"), 0) << db_msg;
  ASSERT_EQ(db_open(server_->serverName().c_str(), server_->user().c_str(),
                    server_->password().c_str(), "brel", nullptr, &db_),
            0)
      << db_msg;
}

void WembleDb::TearDown() {
  amClose();
  // A failed assertion ends SetUp early but TearDown still runs, so db_ may be null here.
  if (db_) db_close(db_);
  db_exit();
  msg_clear(amMsg);
  msg_clear(db_msg);
}

std::string WembleDb::row(const std::string& sql) {
  auto rows = server_->query(sql);
  return rows.empty() ? "" : rows.front();
}

// A query without rows throws, since std::stoi rejects the empty text from row.
int WembleDb::count(const std::string& sql) { return std::stoi(row(sql)); }
