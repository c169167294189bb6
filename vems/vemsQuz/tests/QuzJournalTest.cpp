// Journal rows of the server's intake (-logdb 1) against the stand-in database server:
// written by detached processes, so the test waits for them with a bound.
#include "ArcTestHome.h"
#include "DbServer.h"
#include "QuzFixture.h"

namespace {

testsupport::DbServer::Options journalOptions() {
  testsupport::DbServer::Options o;
  o.schemaFiles = {OBSERVATIONS_SCHEMA};
  return o;
}

class QuzJournalTest : public quztest::QuzFixture {
 protected:
  void SetUp() override {
    QuzFixture::SetUp();
    ::setenv("TIMESTAMP_NOW", "2026-12-18T20:00:00", 1);
    home_.writeDbrc("TESTSRV observations " + db_.user() + " " +
                    ArcTestHome::encipher(db_.password()) + " DPREP\n");
  }
  // A server that journals, and one frame delivered from the supplier and taken in.
  void serverWithFirstFrame(const quztest::Frame& f) {
    quztest::ServerOptions o;
    o.logdb = true;
    server(o);
    deliver("PELNOVEMC-x", "KVT", FITSFRAME, "a.fits", frame("a.fits", f));
    pass();
  }
  std::vector<std::string> rows() {
    return db_.query(
        "select file_id, task_name, status, file_type, task_type, ctrl_mask, isnull(info, 'NULL') "
        "from observations..vems_log order by file_id");
  }

  testsupport::DbServer db_{journalOptions()};
  ArcTestHome home_;
  ScopedEnv dsquery_{"DSQUERY", nullptr};
};

TEST_F(QuzJournalTest, AcceptedAndRefusedFilesAreJournalled) {
  quztest::Frame f;
  f.mjd = 61027.1;
  serverWithFirstFrame(f);
  f.mjd = 48000;
  deliver("PELNOVEMC-x", "KVT", FITSFRAME, "old.fits", frame("old.fits", f));
  pass();
  const std::vector<std::string> expected = {
      "KVT.2025-12-18T02:24:00.000.fits\tQUZ-wshost\tO\t1\t0\t10000\ta.fits",
      "old.fits\tQUZ-wshost\tE\t1\t0\t10000\tEMJD-KVT-1-old.fits"};
  EXPECT_TRUE(testsupport::waitFor([&] { return rows() == expected; })) << log();
  EXPECT_EQ(expected, rows());
}

// The refused second delivery keeps its own row: the archived original stays 'O'.
TEST_F(QuzJournalTest, ARefusedDuplicateLeavesTheOriginalsRow) {
  quztest::Frame f;
  f.mjd = 61027.1;
  serverWithFirstFrame(f);
  deliver("PELNOVEMC-x", "KVT", FITSFRAME, "again.fits", frame("again.fits", f));
  pass();
  const std::string archived = "KVT.2025-12-18T02:24:00.000.fits";
  deliver("PELNOVEMC-x", "KVT", FITSFRAME, archived, frame(archived, f));
  pass();
  const std::vector<std::string> expected = {
      archived + "\tQUZ-wshost\tO\t1\t0\t10000\ta.fits",
      "again.fits\tQUZ-wshost\tE\t1\t0\t10000\tEDUP-2025-12-17-1-" + archived};
  EXPECT_TRUE(testsupport::waitFor([&] { return rows() == expected; })) << log();
  EXPECT_EQ(expected, rows());
  EXPECT_TRUE(logHas("EDUP-2025-12-17-2-" + archived)) << log();
}

}  // namespace
