// The stand-in server with the archive-storage database (brel) and a test copy of the
// observations table, and a private $HOME whose credentials file names database brel
// under the packer's alias.
#pragma once

#include <string>

#include "DaDbTest.h"

namespace corvanetest {

constexpr const char* ALIAS = "BRELREP";

class CorvaneDbSuite : public testsupport::DbSuite {
 protected:
  static void SetUpTestSuite() {
    testsupport::DbServer::Options options;
    options.schemaFiles = {std::string(ZEL_SOURCE_DIR) + "/db/brel.sql",
                           std::string(CORVANE_TEST_DIR) + "/schema/observations.sql"};
    startServer(options);
  }
  void SetUp() override {
    home_.writeDbrc(db().serverName() + " brel " + db().user() + " " +
                    testsupport::DbrcHome::encipher(db().password()) + " " + ALIAS + "\n");
  }
  // No requests, media, disks or products left by an earlier test; DVD the one media type.
  static void clearPackerTables() {
    for (const char* table :
         {"media", "media_files", "media_actions", "mediaTypes", "mds", "mdfiles"})
      db().query(std::string("delete from brel..") + table);
    db().query("delete from observations..data_products");
    db().query("insert into brel..mediaTypes (media_type) values ('DVD')");
  }

  testsupport::DbrcHome home_;
};

}  // namespace corvanetest
