// The subscriber in this process: files arriving through the poll directory, the
// backlog check, a failing file and a database restart.
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "ArcTestHome.h"
#include "DbServer.h"
#include "Files.h"
#include "Lumbrel.h"
#include "VEMCFixture.h"
#include "fitsio.h"

namespace {

// Records the waits after failures instead of sleeping them.
class TestLumbrel : public Lumbrel {
 public:
  using Lumbrel::Lumbrel;
  // The length in seconds of each wait asked for, in order. Its size is the number of failures
  // that led to a wait.
  std::vector<int> waits;
  // Lets a test act in the middle of a wait, for example to bring the server back. It may stay
  // empty.
  std::function<void()> onWait;

 protected:
  // The wait is recorded before the callback runs, so during the first failure the callback
  // already sees waits.size() == 1.
  void failureWait(int seconds) override {
    waits.push_back(seconds);
    if (onWait) onWait();
  }
};

// A function rather than a constant, because db_ is initialised from it in the class body.
testsupport::DbServer::Options schemas() {
  testsupport::DbServer::Options o;
  o.schemaFiles = {OBSERVATIONS_SCHEMA, BREL_SCHEMA, AMBIENT_SCHEMA};
  o.database = "observations";
  return o;
}

class LumbrelSubscriberTest : public vemstest::VEMCFixture {
 protected:
  // The login file must be there before a Lumbrel is constructed. Its user and password come from
  // db_, which as a member is already built when SetUp runs.
  void SetUp() override {
    VEMCFixture::SetUp();
    home_.writeDbrc("TESTSRV observations " + db_.user() + " " +
                    ArcTestHome::encipher(db_.password()) + " DPREP\n");
  }
  // The subscriber goes first, while the base fixture and the database it uses are still in place.
  void TearDown() override {
    lumbrel_.reset();
    VEMCFixture::TearDown();
  }
  // Makes a new subscriber and drops the one before it, so an earlier reference is dead after a
  // second call. The new object is constructed before the old one is destroyed; a test that can't
  // have both alive resets lumbrel_ first.
  TestLumbrel& lumbrel(const char* quzHost = nullptr, bool logdb = false) {
    lumbrel_.reset(new TestLumbrel("Lumbrel-wshost", quzHost, nullptr, data_.c_str(), poll_.c_str(),
                                   2, 500, dir_.path().c_str(), "self.log", bad_.c_str(), logdb,
                                   false, "*", "*", "DPREP", "all", 1, 0));
    EXPECT_EQ(0, lumbrel_->status()) << log();
    return *lumbrel_;
  }
  // Reads until a pass handles nothing, at most ten times, so a file that keeps coming back can't
  // hang the test.
  void pollAll() {
    for (int i = 0; i < 10; ++i) {
      int n = 0;
      lumbrel_->read(n);
      if (n == 0) break;
    }
  }
  // The bytes of a small frame written with cfitsio.
  std::string frameBytes(const std::string& instrument) {
    // fits_create_file refuses to overwrite an existing file, so the frame left by an earlier call
    // is removed first.
    const std::string path = dir_ / "frame.tmp";
    ::unlink(path.c_str());
    fitsfile* f = nullptr;
    // The cfitsio calls do nothing once status is above zero, so the first error survives to the
    // single check at the end.
    int status = 0;
    fits_create_file(&f, path.c_str(), &status);
    // Zero axes give a frame with a header and no pixels.
    fits_create_img(f, SHORT_IMG, 0, nullptr, &status);
    fits_write_key(f, TSTRING, "INSTRUME", const_cast<char*>(instrument.c_str()), "", &status);
    fits_close_file(f, &status);
    EXPECT_EQ(0, status);
    return testsupport::readFile(path);
  }
  std::vector<std::string> frames() {
    return db_.query("select dp_id from observations..data_products order by dp_id");
  }

  // Declared before lumbrel_ and so destroyed after it: the server outlives the subscriber's
  // connection even when TearDown is not reached.
  testsupport::DbServer db_{schemas()};
  ArcTestHome home_;
  ScopedEnv dsquery_{"DSQUERY", nullptr};
  std::unique_ptr<TestLumbrel> lumbrel_;
};

TEST_F(LumbrelSubscriberTest, AFailingFileDoesNotHoldUpTheNextOne) {
  // The second argument turns the journal on; without it the vems_log rows checked below would not
  // be written.
  TestLumbrel& l = lumbrel(nullptr, true);
  // The date "never" can't be parsed, which makes this file fail in the ingestion although it
  // arrived intact.
  dropMessage("2007-03-04", PAFFILE, "bad.paf",
              "PAF.TYPE \"Ambient Data\";\nGEN.AMBI.DATE \"never\";\nGEN.AMBI.FWHM 1;\n", "bulk",
              "Lumbrel-wshost");
  dropMessage("2007-03-04", FITSFRAME, "KWC.2007-03-04T05:00:00.000.fits", frameBytes("KWC"),
              "bulk", "Lumbrel-wshost");
  pollAll();
  // Exactly one wait: the bad file is not tried over and over, and the good frame adds none.
  EXPECT_EQ(std::vector<int>({30}), l.waits) << log();
  EXPECT_EQ(std::vector<std::string>({"KWC.2007-03-04T05:00:00.000"}), frames()) << log();
  EXPECT_TRUE(logHas("Lumbrel-wshost: Frame ingest failed on " + data_ +
                     "/2007-03-04/bad.paf. Waiting 30 seconds"))
      << log();
  // The failure is journalled; the stored file stays.
  EXPECT_EQ(std::vector<std::string>(
                {"2007-03-04/bad.paf\tE\t1000", "KWC.2007-03-04T05:00:00.000.fits\tO\t1000"}),
            db_.query("select file_id, status, ctrl_mask from observations..vems_log order by "
                      "file_id"));
  // Besides the journal row, the file itself must still be in the night directory, so that it can
  // be ingested later.
  EXPECT_EQ(0, ::access((data_ + "/2007-03-04/bad.paf").c_str(), F_OK));
}

TEST_F(LumbrelSubscriberTest, TheBacklogCheckAsksForUnknownFilesOnly) {
  TestLumbrel& l = lumbrel("wshost");
  // The two kinds of files are known under different keys: a frame by its name without directory
  // and suffix, a log by night directory and name.
  db_.query(
      "insert into observations..data_products (dp_id, ra, dec) values "
      "('KWC.2007-03-04T06:00:00.000', 0, 0)");
  db_.query("insert into observations..dp_others values ('2007-03-04/ops.log', getdate())");
  // The names are separated by tabs. Both are in the database, so this first call must send no
  // message at all.
  char known[] = "2007-03-04/KWC.2007-03-04T06:00:00.000.fits\t2007-03-04/ops.log";
  EXPECT_EQ(0, l.checkForFiles(known));
  EXPECT_TRUE(sentTexts().empty());
  char list[] =
      "2007-03-04/KWC.2007-03-04T06:00:00.000.fits\t"
      "2007-03-04/KWC.2007-03-04T06:01:00.000.fits";
  EXPECT_EQ(0, l.checkForFiles(list)) << log();
  // Of the two frames the 06:00 one is known, so the request names the 06:01 one alone.
  EXPECT_EQ(std::vector<std::string>({"REQUEST\t2007-03-04/KWC.2007-03-04T06:01:00.000.fits"}),
            sentTexts());
  EXPECT_TRUE(logHas("File KWC.2007-03-04T06:00:00.000 already inserted")) << log();
  EXPECT_TRUE(logHas("Requesting KWC.2007-03-04T06:01:00.000")) << log();
}

TEST_F(LumbrelSubscriberTest, ADatabaseRestartIsSurvived) {
  TestLumbrel& l = lumbrel();
  const std::string night = data_ + "/2007-03-04";
  ::mkdir(night.c_str(), 0755);
  // Calls tryIngest directly instead of going through the poll directory, so each return code can
  // be checked and nothing repeats a failed frame.
  auto ingestFrame = [&](const std::string& name) {
    testsupport::writeFile(night + "/" + name, frameBytes("KWC"));
    return l.tryIngest((night + "/" + name).c_str(), FITSFRAME, 0);
  };
  ASSERT_EQ(0, ingestFrame("KWC.2007-03-04T07:00:00.000.fits")) << log();
  // The session dropped as a dead network would, then the server stopped.
  SybaseResultSet spid = l.setConnection().execute("select @@spid");
  // The session number has to be read while the connection still works, and the result set is
  // released before the session is dropped.
  ASSERT_TRUE(spid.hasResultSet() && spid.next());
  const int session = static_cast<int>(spid.getLongValue(1));
  spid.releaseResults();
  db_.dropSession(session);
  // The first use of the dead session is what reveals the loss and sets the global flag. The flag
  // is checked before the server is stopped, so that it can only come from the dropped session.
  EXPECT_NE(0, ingestFrame("KWC.2007-03-04T07:01:00.000.fits"));
  EXPECT_NE(0, glob_lost_connection_error) << log();
  ASSERT_EQ(0, ::kill(db_.pid(), SIGTERM));
  // Waits for the process to be gone; otherwise the next ingestion could still reach a server that
  // is shutting down.
  db_.waitForExit(10000);
  EXPECT_NE(0, ingestFrame("KWC.2007-03-04T07:02:00.000.fits"));
  EXPECT_TRUE(logHas("Lumbrel-wshost: failed to re-open the connection with the db")) << log();
  db_.restart();
  // The same subscriber object opens a new connection by itself on the next ingestion; nothing is
  // restarted on its side.
  EXPECT_EQ(0, ingestFrame("KWC.2007-03-04T07:03:00.000.fits")) << log();
  EXPECT_TRUE(logHas("Lumbrel-wshost: done new connection with the db")) << log();
  // The 07:01 and 07:02 frames failed during the outage and must have left no rows behind.
  EXPECT_EQ(
      std::vector<std::string>({"KWC.2007-03-04T07:00:00.000", "KWC.2007-03-04T07:03:00.000"}),
      frames());
}

// The connection goes away while a frame is ingested, in the ways a database outage
// shows itself; the frame is ingested again once the server is back, each row once.
TEST_F(LumbrelSubscriberTest, AFrameCutOffByALostConnectionIsIngestedAgain) {
  struct Outage {
    const char* name;
    int signal;  // 0: the server stays up and only the session is dropped
  };
  const Outage outages[] = {
      {"server stopped", SIGTERM}, {"server killed", SIGKILL}, {"session dropped", 0}};
  int n = 0;
  for (const Outage& outage : outages) {
    SCOPED_TRACE(outage.name);
    // Each outage gets a fresh subscriber with an empty list of waits. It connects while the
    // server is up, so the loss comes afterwards.
    TestLumbrel& l = lumbrel(nullptr, true);
    if (outage.signal != 0) {
      ASSERT_EQ(0, ::kill(db_.pid(), outage.signal));
      db_.waitForExit(10000);
      // Back during the wait after the failed ingestion.
      l.onWait = [&] {
        // Restarts on the first wait only. A further failure must not start a server that is
        // already running.
        if (l.waits.size() == 1) db_.restart();
      };
    } else {
      SybaseResultSet spid = l.setConnection().execute("select @@spid");
      ASSERT_TRUE(spid.hasResultSet() && spid.next());
      const int session = static_cast<int>(spid.getLongValue(1));
      spid.releaseResults();
      db_.dropSession(session);
    }
    // The counter gives each outage its own frame: 08:00:00, 08:00:01 and 08:00:02. Rows of an
    // earlier pass therefore can't satisfy the checks of a later one.
    const std::string id = "KVT.2007-03-04T08:00:0" + std::to_string(n++) + ".000";
    dropMessage("2007-03-04", FITSFRAME, id + ".fits", frameBytes("KVT"), "bulk", "Lumbrel-wshost");
    pollAll();
    EXPECT_TRUE(logHas("ingesting " + id + ".fits again after the lost connection")) << log();
    for (const std::string table :
         {"observations..data_products", "observations..dp_headers", "brel..mdfiles"}) {
      // brel..mdfiles keys its rows by file_id, the other two tables by dp_id; the value is the
      // same.
      const std::string column = table == "brel..mdfiles" ? "file_id" : "dp_id";
      // A count of 0 would mean the frame was lost, 2 that the repeat stored it twice.
      EXPECT_EQ(std::vector<std::string>({"1"}),
                db_.query("select count(*) from " + table + " where " + column + " = '" + id + "'"))
          << table << "\n"
          << log();
    }
    // One row with status O: the attempt that was cut off must not leave a failure in the journal.
    EXPECT_EQ(
        std::vector<std::string>({"O"}),
        db_.query("select status from observations..vems_log where file_id = '" + id + ".fits'"))
        << log();
    // Ends this subscriber before the next pass constructs another, because the reset inside
    // lumbrel() would have both alive for a moment. It also drops onWait, which refers to locals
    // of this pass.
    lumbrel_.reset();
  }
}

}  // namespace
