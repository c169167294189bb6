// The stand-in archive server keeps the archive file tables in step with its files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "DbServer.h"
#include "KesmoServerProcess.h"
#include "kesmo.h"

namespace {

// Loads the schema that creates the kest tables the queries below read.
testsupport::DbServer::Options schema() {
  testsupport::DbServer::Options options;
  options.schemaFiles = {std::string(ZEL_SOURCE_DIR) + "/db/kest.sql"};
  return options;
}

class KesmoDbRecordTest : public ::testing::Test {
 protected:
  // The members are built in declaration order, so db_ is already constructed when its directory
  // and password are used here. The password reaches the server through a file, because the option
  // in dbOptions() takes a path.
  KesmoDbRecordTest() : db_(schema()) {
    passwordFile_ = db_.dir() + "/kesmo-password";
    std::ofstream(passwordFile_) << db_.password() << "\n";
  }

  std::vector<std::string> dbOptions() const {
    return {"--db-server", db_.serverName(), "--db-user", db_.user(), "--db-password-file",
            passwordFile_, "--host-id",      "arc1",      "--domain", "arc1.main.site"};
  }

  testsupport::DbServer db_;
  std::string passwordFile_;
};

// The apostrophe in the file name makes every recorded value need correct quoting in SQL.
// Archiving the same frame twice with versioning on gives versions 1 and 2, and the restore then
// replaces version 2.
TEST_F(KesmoDbRecordTest, ArchivedAndRestoredCopiesAppearInTheTables) {
  KesmoServerProcess server(dbOptions());
  const std::string frame = server.dir() + "/O'Brien.fits";
  std::ofstream(frame) << "frame";
  kesmoSTATUS status;
  ASSERT_EQ(0, kesmoArchive("127.0.0.1", server.port(), 10.0f, frame.c_str(), "", 0, 1, &status))
      << status.message;
  ASSERT_EQ(0, kesmoArchive("127.0.0.1", server.port(), 10.0f, frame.c_str(), "", 0, 1, &status))
      << status.message;
  // The restored content is 9 bytes against 5 for "frame", so file_size alone tells whether row 2
  // describes the restored copy or the archived one.
  const std::string staged = server.dir() + "/O'Brien##2";
  std::ofstream(staged) << "from tape";
  ASSERT_EQ(0,
            kesmoRestore("127.0.0.1", server.port(), 10.0f, staged.c_str(), "O'Brien", 2, &status));

  const std::vector<std::string> rows = db_.query(
      "select f.file_id, f.file_version, f.file_name, f.file_size, f.file_status, h.domain "
      "from kest..kest_files f, kest..kest_disks d, kest..kest_hosts h "
      "where f.disk_id = d.disk_id and d.last_host_id = h.host_id order by f.file_version");
  ASSERT_EQ(2u, rows.size()) << "the restore replaced the copy it restored";
  // Finding the text at position 0 makes this a prefix test: id, version, name and size must
  // match, and the columns after them are left open.
  EXPECT_EQ(0u, rows[0].find("O'Brien\t1\tO'Brien.fits\t5")) << rows[0];
  EXPECT_EQ(0u, rows[1].find("O'Brien\t2\tO'Brien.fits\t9")) << rows[1];
  EXPECT_NE(std::string::npos, rows[1].find("00000000\tarc1.main.site"));
}

TEST_F(KesmoDbRecordTest, SyncRecordsTheTreeAtStartAndABadLoginStopsTheServer) {
  // This server runs without database options and only supplies a filled tree. It must outlive the
  // second server, since its destructor removes the directory they share.
  KesmoServerProcess filler;
  filler.addFile("D1", "A", 1, "A.fits.Z", "zzz");
  filler.addFile("D2", "B", 3, "B.fits", "bbbb");
  std::vector<std::string> options = dbOptions();
  // The fixture already passes a --root of its own. This later one has to win for the rows of D1
  // and D2 to appear.
  options.insert(options.end(), {"--db-sync", "--root", filler.root()});
  KesmoServerProcess synced(options);
  const std::vector<std::string> rows =
      db_.query("select file_id, disk_id, compression from kest..kest_files order by file_id");
  ASSERT_EQ(2u, rows.size());
  EXPECT_EQ(0u, rows[0].find("A\tD1\tcompress")) << rows[0];
  EXPECT_EQ(0u, rows[1].find("B\tD2\t")) << rows[1];

  // A server started from here on reads the wrong password and ends at start-up, which the
  // constructor of KesmoServerProcess turns into the exception.
  std::ofstream(passwordFile_) << "wrong\n";
  EXPECT_THROW(KesmoServerProcess refused(dbOptions()), std::runtime_error);
}

}  // namespace
